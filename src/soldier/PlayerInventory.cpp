/*
 * Keeps the soldier's belongings in two grids of slots that are built once in onStart and
 * afterwards only change their contents. Adding, using and dropping write to a slot's fields,
 * while onFrame copies those fields into frames and icons, and does so only while the inventory is
 * open. A slot's Position equals its index in its own grid's vector, and moving items relies on
 * this. A spent slot keeps its old name, id and type with Empty set, so lookups have to tell stock
 * from leftovers.
 */
#include "soldier/PlayerInventory.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "soldier/InventorySelectedItem.h"
#include "soldier/PlayerCamera.h"
#include "soldier/PlayerController.h"
#include "soldier/Utils.h"
#include "soldier/WeaponController.h"

#include <algorithm>
#include <limits>

namespace ip {

namespace {

// Slot spacing of the grids, in canvas units; the wrap comes after column 5 whatever the line length.
constexpr int kFirstX = 9;
constexpr int kFirstY = -10;
constexpr int kStepX = 92;
constexpr int kStepY = 70;
constexpr int kWrapColumn = 5;

// Every slot is an object on screen: a grid of thousands is a mistake in the level, not a wish.
constexpr int kMostPerGridSide = 64;

// The returned check gives an empty string for an accepted size. It has no lower limit; zero or
// negative lines simply build no slots.
auto gridSizeCheck(const char* name) {
    return [name](int n) {
        return n <= kMostPerGridSide
                   ? std::string()
                   : '"' + std::string(name) + "\" must be at most " + std::to_string(kMostPerGridSide);
    };
}

// Quantities come from level data; a stack never wraps around.
int clampedSum(int a, int b) {
    // Widened to 64 bits before adding, so 2147483647 plus 5 is held at 2147483647.
    return int(
        std::clamp<long long>(1LL * a + b, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

void VESK_PlayerInventory::describe(Fields<VESK_PlayerInventory>& f) {
    using T = VESK_PlayerInventory;
    f.field("Visible", &T::Visible)
        .field("IsMovingItem", &T::IsMovingItem)
        .field("PController", &T::PController)
        .field("Items", &T::Items)
        .field("Weapons", &T::Weapons)
        .field("LockedTexture", &T::LockedTexture)
        .field("SlotTexture", &T::SlotTexture)
        .field("SlotTMoveTexture", &T::SlotTMoveTexture)
        .field("ItemsList", &T::ItemsList)
        .field("WeaponsList", &T::WeaponsList)
        .field("SlotPrefab", &T::SlotPrefab)
        .field("SelectedSlotPrefab", &T::SelectedSlotPrefab)
        .field("LeftUpPanel", &T::LeftUpPanel)
        .field("LeftDownPanel", &T::LeftDownPanel)
        .field("RightUpPanel", &T::RightUpPanel)
        .field("ItemsPerLine", &T::ItemsPerLine, gridSizeCheck("ItemsPerLine"))
        .field("NumberOfLines", &T::NumberOfLines, gridSizeCheck("NumberOfLines"))
        .field("ItemDescriptionName", &T::ItemDescriptionName)
        .field("ItemDescription", &T::ItemDescription)
        .field("ItemDescriptionImage", &T::ItemDescriptionImage)
        .field("SelectAudio", &T::SelectAudio)
        .field("movingItem", &T::movingItem);
}

void VESK_PlayerInventory::placeAt(SceneObject& element, int x, int y) {
    element.transform().setLocalPosition(Vec3(float(x), float(y), 0));
    // On a canvas the rectangle places the element, not the transform.
    if (auto* rect = element.getComponent<RectTransform>()) rect->position = Vec2(float(x), float(y));
}

void VESK_PlayerInventory::putOnTop(SceneObject& frame, Transform& container) {
    // The last child is drawn over its siblings and takes the pointer before them.
    frame.transform().setParent(&container, false);
    frame.transform().setSiblingIndex(container.childCount());
}

void VESK_PlayerInventory::onStart() {
    movingItem = nullptr;
    generateItems();
    generateWeapons();
    // Cached once, so SetSelectedTransformParent does nothing before this has run or when there is
    // no selection frame.
    selectedTransform = SelectedSlotPrefab ? &SelectedSlotPrefab->transform() : nullptr;
}

// Returns null if the template cannot be spawned. The cursor is only read here; the callers
// advance it. The template's children must come in the order frame, icon, quantity text, because
// they are found by index; a child that is absent or of another kind leaves its handle null.
VESK_InventoryItem* VESK_PlayerInventory::makeSlot(SceneObject& container, int position) {
    SceneObject* copy = world().spawn(SlotPrefab);
    if (!copy) return nullptr;
    copy->transform().setParent(&container.transform(), false);
    placeAt(*copy, x, y);
    auto& slot = copy->addComponent<VESK_InventoryItem>();
    slot.Name = "Item";
    // A new slot starts locked and empty but active; the first AddItem or AddWeapon that takes it
    // unlocks it.
    slot.Active = slot.Locked = slot.Empty = true;
    slot.Position = position;
    slot.SlotItem = copy;
    const Transform& t = copy->transform();
    auto childComponent = [&t]<class C>(int i) -> C* {
        return i < t.childCount() ? t.child(i)->object().getComponent<C>() : nullptr;
    };
    slot.SlotImage = childComponent.operator()<RawImage>(0);
    slot.InventoryImageObj = childComponent.operator()<RawImage>(1);
    slot.ItemQtd = childComponent.operator()<Text>(2);
    slot.setQuantityLabel("");
    slot.Inventory = this;
    slot.x = x;
    slot.y = y;
    return &slot;
}

// Lays out the slots line by line with the cursor x and y, which both grids share and so each
// resets. The defaults of 5 and 3 give 18 slots, because the column loop includes its upper bound:
// position 5 lands at (469, -10) and position 6 at (9, -80).
void VESK_PlayerInventory::generateItems() {
    Items.clear();
    x = kFirstX;
    y = kFirstY;
    if (SelectedSlotPrefab)
        if (auto* selected = SelectedSlotPrefab->getComponent<VESK_InventorySelectedItem>())
            selected->Inventory = this;
    SceneObject* container = ItemsList.get();
    if (!container || SlotPrefab.empty()) return;
    for (int line = 0; line < NumberOfLines; ++line)
        for (int j = 0; j <= ItemsPerLine; ++j) {
            // The position comes from the vector's size, so a failed spawn leaves a hole on screen
            // but no gap in the numbering.
            if (VESK_InventoryItem* slot = makeSlot(*container, int(Items.size()))) Items.emplace_back(slot);
            x += kStepX;
            if (j == kWrapColumn) {
                x = kFirstX;
                y -= kStepY;
            }
        }
    if (SceneObject* frame = SelectedSlotPrefab.get()) putOnTop(*frame, container->transform());
}

void VESK_PlayerInventory::generateWeapons() {
    Weapons.clear();
    x = kFirstX;
    y = kFirstY;
    SceneObject* container = WeaponsList.get();
    const VESK_PlayerController* pc = PController.get();
    const VESK_WeaponController* wc = pc ? pc->PWController.get() : nullptr;
    // The weapon controller's list has to be filled before this runs, as the number of slots is
    // fixed here; fewer than two entries give no weapon grid.
    if (!container || SlotPrefab.empty() || !wc || NumberOfLines < 1 || wc->Weapons.size() < 2) return;
    // One slot fewer than there are weapon entries.
    const std::size_t entries = wc->Weapons.size();
    for (int line = 0; line < NumberOfLines; ++line)
        for (int j = 0; j <= ItemsPerLine; ++j) {
            // With 5 entries, slots 0 to 3 are made and the loop stops at 4 + 1 >= 5. The grid's
            // own lines and columns can end it sooner.
            if (Weapons.size() + 1 >= entries) return;
            if (VESK_InventoryItem* slot = makeSlot(*container, int(Weapons.size())))
                Weapons.emplace_back(slot);
            else
                return;
            x += kStepX;
            if (j == kWrapColumn) {
                x = kFirstX;
                y -= kStepY;
            }
        }
}

// Runs every frame with the current state, overwriting flags set elsewhere. Without the check for
// death, the next frame after Die would hand the camera back.
void VESK_PlayerInventory::giveControl(bool on) const {
    VESK_PlayerController* pc = PController.get();
    if (!pc) return;
    // A dead soldier's camera stays still; only a living soldier gets control back.
    if (on && pc->IsDead) return;
    pc->CanControll = on;
    if (VESK_PlayerCamera* cam = pc->PCamera.get()) cam->CanControll = on;
}

void VESK_PlayerInventory::onFrame() {
    if (world().input().getKeyDown(Key::I)) Visible = !Visible;
    SceneObject* panels[] = {LeftUpPanel.get(), LeftDownPanel.get(), RightUpPanel.get()};
    const bool shown = LeftUpPanel && LeftUpPanel->activeSelf();
    if (Visible) {
        if (!shown)
            for (SceneObject* p : panels)
                if (p) p->setActive(true);
        giveControl(false);
        // Changes made while the inventory was closed show up on the first open frame, because the
        // slots are redrawn from their fields.
        refresh(Items);
        refresh(Weapons);
    } else {
        if (shown)
            for (SceneObject* p : panels)
                if (p) p->setActive(false);
        giveControl(true);
    }
}

void VESK_PlayerInventory::refresh(const std::vector<Handle<VESK_InventoryItem>>& grid) const {
    for (const Handle<VESK_InventoryItem>& h : grid) {
        VESK_InventoryItem* slot = h.get();
        if (!slot) continue;
        if (SceneObject* o = slot->SlotItem.get(); o && o->activeSelf() != slot->Active)
            o->setActive(slot->Active);
        if (RawImage* frame = slot->SlotImage.get())
            frame->texture = slot->Locked ? LockedTexture : slot->isMoving ? SlotTMoveTexture : SlotTexture;
        RawImage* icon = slot->InventoryImageObj.get();
        if (slot->Id > 0 && !slot->InventoryImage.empty() && icon) {
            icon->texture = slot->InventoryImage;
            VESK_Utils::SetShown(icon, true);
            // UseItem and DropWeapon leave the id and picture behind, so a spent slot gets this
            // far and has its icon and label cleared here.
            if (slot->Empty) {
                VESK_Utils::SetShown(icon, false);
                slot->setQuantityLabel("");
            }
        } else {
            VESK_Utils::SetShown(icon, false);
        }
    }
}

// Stacks onto a slot with the same name, id and type, or else fills the first active empty one.
// The whole grid is searched for a stack first, otherwise an empty slot ahead of it would split
// the item in two. With sumQtd a stack of 3 and a pick-up of 2 give 5, without it 2.
void VESK_PlayerInventory::AddItem(const std::string& name, int id, VESK_Object::Type type,
                                   const std::string& descr, int qtd, const TextureRef& img, bool sumQtd) {
    for (const Handle<VESK_InventoryItem>& h : Items) {
        VESK_InventoryItem* slot = h.get();
        if (slot && !slot->Empty && slot->Name == name && slot->Id == id && slot->Type == type) {
            slot->Qtd = sumQtd ? clampedSum(slot->Qtd, qtd) : qtd;
            slot->setQuantityLabel(std::to_string(slot->Qtd));
            return;
        }
    }
    for (const Handle<VESK_InventoryItem>& h : Items) {
        VESK_InventoryItem* slot = h.get();
        if (!slot || !slot->Active || !slot->Empty) continue;
        slot->Locked = slot->Empty = false;
        slot->Name = name;
        slot->Id = id;
        slot->Type = type;
        slot->Desciption = descr;
        slot->Qtd = qtd;
        slot->InventoryImage = img;
        slot->setQuantityLabel(std::to_string(qtd));
        return;
    }
    // A full grid takes nothing more.
}

// An id already in an occupied slot is ignored, while a dropped weapon can be picked up again
// since its slot is Empty.
void VESK_PlayerInventory::AddWeapon(int id, const std::string& description, const TextureRef& texture,
                                     const std::string& name) {
    for (const Handle<VESK_InventoryItem>& h : Weapons)
        if (const VESK_InventoryItem* slot = h.get(); slot && !slot->Empty && slot->Id == id) return;
    for (const Handle<VESK_InventoryItem>& h : Weapons) {
        VESK_InventoryItem* slot = h.get();
        if (!slot || !slot->Active || !slot->Empty) continue;
        slot->Locked = slot->Empty = false;
        slot->Name = name;
        if (name.empty()) {
            VESK_PlayerController* pc = PController.get();
            VESK_WeaponController* wc = pc ? pc->PWController.get() : nullptr;
            if (const VESK_WeaponConfig* w = wc ? wc->GetWeaponById(id) : nullptr) slot->Name = w->Name;
        }
        slot->Id = id;
        slot->Type = VESK_Object::Type::Weapon;
        slot->Desciption = description;
        slot->InventoryImage = texture;
        slot->setQuantityLabel("");
        return;
    }
}

// A negative qtdLeft takes one away, as UseBandage asks, and any other value becomes the new
// quantity: from 3, -1 leaves 2, and 0 empties the slot. Only the first match is touched.
void VESK_PlayerInventory::UseItem(const std::string& name, int id, VESK_Object::Type type, int qtdLeft) {
    for (const Handle<VESK_InventoryItem>& h : Items) {
        VESK_InventoryItem* slot = h.get();
        if (!slot || slot->Name != name || slot->Id != id || slot->Type != type) continue;
        slot->Qtd = qtdLeft < 0 ? clampedSum(slot->Qtd, -1) : qtdLeft;
        slot->setQuantityLabel(std::to_string(slot->Qtd));
        if (slot->Qtd <= 0) slot->Empty = true;
        return;
    }
}

// A result does not prove there is stock, which is why Heal and UseBandage also check Qtd.
VESK_InventoryItem* VESK_PlayerInventory::GetIInventoryItemByType(VESK_Object::Type type, int id) const {
    for (const Handle<VESK_InventoryItem>& h : Items) {
        VESK_InventoryItem* slot = h.get();
        if (slot && slot->Type == type && (id <= 0 || slot->Id == id)) return slot;
    }
    return nullptr;
}

VESK_InventoryItem* VESK_PlayerInventory::GetIInventorytemByPosition(int pos, bool weapon) const {
    const auto& grid = weapon ? Weapons : Items;
    if (pos < 0 || pos >= int(grid.size())) return nullptr;
    return grid[std::size_t(pos)].get();
}

// Both grids number their slots from 0, so the position alone cannot tell them apart and the slot
// itself is compared.
bool VESK_PlayerInventory::inWeaponGrid(const VESK_InventoryItem& slot) const {
    return slot.Position >= 0 && slot.Position < int(Weapons.size()) &&
           Weapons[std::size_t(slot.Position)].refersTo(&slot);
}

void VESK_PlayerInventory::DropWeapon(int id) {
    for (const Handle<VESK_InventoryItem>& h : Weapons)
        if (VESK_InventoryItem* slot = h.get(); slot && slot->Id == id && !slot->Empty) {
            slot->Empty = true;
            return;
        }
}

void VESK_PlayerInventory::SetMovingItem(VESK_InventoryItem* mitem) {
    movingItem = mitem;
    IsMovingItem = true;
}

void VESK_PlayerInventory::SetSelectedTransformParent(Transform* prnt) {
    if (selectedTransform) selectedTransform->setParent(prnt, false);
}

// The grid is picked by the moving item's type and both slots are looked up in it by position, so
// nothing crosses grids: a weapon released on item slot 2 trades with weapon slot 2.
void VESK_PlayerInventory::MoveItem(VESK_InventoryItem* target) {
    VESK_InventoryItem* moving = movingItem.get();
    if (!IsMovingItem || !moving || !target) return;
    const bool weapon = moving->Type == VESK_Object::Type::Weapon;
    VESK_InventoryItem* a = GetIInventorytemByPosition(target->Position, weapon);
    VESK_InventoryItem* b = GetIInventorytemByPosition(moving->Position, weapon);
    if (a && b && a != b) {
        // Position, SlotItem and the layout coordinates are not traded, because each slot stays at
        // its index and place on screen.
        std::swap(a->Name, b->Name);
        std::swap(a->Desciption, b->Desciption);
        std::swap(a->Type, b->Type);
        std::swap(a->InventoryImage, b->InventoryImage);
        std::swap(a->Id, b->Id);
        std::swap(a->Qtd, b->Qtd);
        // The label travels as text instead of being rebuilt from Qtd, since weapon slots show a
        // blank one.
        const std::string label = a->quantityLabel();
        a->setQuantityLabel(b->quantityLabel());
        b->setQuantityLabel(label);
    }
    // Also reached when an item is dropped on its own slot, so that the move ends there too. The
    // target may lie in the other grid, hence the flags are cleared on the looked-up slots and on
    // the two originals.
    if (a) a->isMoving = false;
    if (b) b->isMoving = false;
    target->isMoving = false;
    moving->isMoving = false;
    IsMovingItem = false;
    movingItem = nullptr;
}

// Without a camera the click plays at the inventory's own position.
void VESK_PlayerInventory::playClick() {
    const VESK_PlayerController* pc = PController.get();
    const VESK_PlayerCamera* cam = pc ? pc->PCamera.get() : nullptr;
    Transform* at = cam ? cam->MCamera.get() : nullptr;
    VESK_Utils::PlaySoundAtPosition(world(), SelectAudio, at ? at->position() : transform().position(), 1, at,
                                    1);
}

void VESK_PlayerInventory::showReadout(const std::string& name, const std::string& description,
                                       const RawImage* icon) {
    if (Text* t = ItemDescriptionName.get()) t->text = name;
    if (Text* t = ItemDescription.get()) t->text = description;
    if (RawImage* readout = ItemDescriptionImage.get()) {
        readout->texture = icon ? icon->texture : TextureRef{};
        VESK_Utils::SetShown(readout, icon != nullptr);
    }
}

} // namespace ip
