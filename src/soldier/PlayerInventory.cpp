#include "soldier/PlayerInventory.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "soldier/PlayerController.h"

namespace ip {

namespace {
// Slot layout of a grid, in its container's units: columns 92 apart, lines 70 apart.
constexpr int kFirstX = 9;
constexpr int kFirstY = -10;
constexpr int kColumnStep = 92;
constexpr int kLineStep = 70;
constexpr int kWrapColumn = 5;

// The first slot of the grid that is shown and holds nothing.
VESK_InventoryItem* firstFree(const std::vector<Handle<VESK_InventoryItem>>& grid) {
    for (const auto& h : grid)
        if (h && h->Active && h->Empty) return h.get();
    return nullptr;
}

// Filling a slot unlocks it for good.
void fill(VESK_InventoryItem& s, const std::string& name, int id, VESK_Object::Type type,
          const std::string& descr, const TextureRef& img) {
    s.Locked = false;
    s.Empty = false;
    s.Name = name;
    s.Id = id;
    s.Type = type;
    s.Desciption = descr;
    s.InventoryImage = img;
}
} // namespace

void VESK_PlayerInventory::describe(Fields<VESK_PlayerInventory>& f) {
    using T = VESK_PlayerInventory;
    f.field("Visible", &T::Visible)
        .field("PController", &T::PController)
        .field("Items", &T::Items)
        .field("Weapons", &T::Weapons)
        .field("ItemsList", &T::ItemsList)
        .field("WeaponsList", &T::WeaponsList)
        .field("ItemsPerLine", &T::ItemsPerLine)
        .field("NumberOfLines", &T::NumberOfLines);
}

void VESK_PlayerInventory::onStart() {
    generateItems();
}

void VESK_PlayerInventory::generateItems() {
    Items.clear();
    Transform* container = ItemsList ? &ItemsList->transform() : &transform();
    int x = kFirstX, y = kFirstY;
    for (int line = 0; line < NumberOfLines; ++line) {
        for (int j = 0; j <= ItemsPerLine; ++j) {
            SceneObject& slot = world().createObject("Item", container);
            slot.transform().setLocalPosition(Vec3(static_cast<float>(x), static_cast<float>(y), 0));
            auto& item = slot.addComponent<VESK_InventoryItem>();
            item.Name = "Item";
            item.Position = static_cast<int>(Items.size());
            item.Inventory = Handle<VESK_PlayerInventory>(this);
            item.x = x;
            item.y = y;
            Items.emplace_back(&item);
            x += kColumnStep;
            if (j == kWrapColumn) {
                x = kFirstX;
                y -= kLineStep;
            }
        }
    }
}

void VESK_PlayerInventory::AddItem(const std::string& name, int id, VESK_Object::Type type,
                                   const std::string& descr, int qtd, const TextureRef& img, bool sumQtd) {
    for (const auto& h : Items) {
        VESK_InventoryItem* s = h.get();
        if (s && !s->Empty && s->Name == name && s->Id == id && s->Type == type) {
            s->Qtd = sumQtd ? s->Qtd + qtd : qtd;
            return;
        }
    }
    if (VESK_InventoryItem* s = firstFree(Items)) {
        fill(*s, name, id, type, descr, img);
        s->Qtd = qtd;
    }
    // A full grid drops the item.
}

void VESK_PlayerInventory::AddWeapon(int id, const std::string& description, const TextureRef& texture,
                                     const std::string& name) {
    for (const auto& h : Weapons)
        if (h && !h->Empty && h->Id == id) return;
    if (VESK_InventoryItem* s = firstFree(Weapons))
        fill(*s, name, id, VESK_Object::Type::Weapon, description, texture);
}

void VESK_PlayerInventory::UseItem(const std::string& name, int id, VESK_Object::Type type, int qtdLeft) {
    for (const auto& h : Items) {
        VESK_InventoryItem* s = h.get();
        if (!s || s->Name != name || s->Id != id || s->Type != type) continue;
        s->Qtd = qtdLeft < 0 ? s->Qtd - 1 : qtdLeft;
        if (s->Qtd <= 0) s->Empty = true;
        return;
    }
}

VESK_InventoryItem* VESK_PlayerInventory::GetIInventoryItemByType(VESK_Object::Type type, int id) const {
    for (const auto& h : Items) {
        VESK_InventoryItem* s = h.get();
        if (s && s->Type == type && (id <= 0 || s->Id == id)) return s;
    }
    return nullptr;
}

} // namespace ip
