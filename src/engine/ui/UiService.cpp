/*
 * Flattens the active canvases into one list of draw items in painting order, and finds what the
 * pointer hits from such a list. render collects the list and starts the immediate-mode frame, and
 * frameEnd gives both sets of draws to the backend. In between, pointerList offers the saved list
 * to the canvas raycaster, or collects a new one when the saved one no longer fits. Component
 * lookups are cached per object in elements_, checked on each visit and swept now and then.
 */
#include "engine/ui/UiService.h"

#include "engine/ui/ColliderRaycaster.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace ip {

namespace {

// The canvases' own raycaster: the topmost element that takes the pointer.
class CanvasRaycaster final : public PointerRaycaster {
public:
    explicit CanvasRaycaster(const UiService& ui) : ui_(ui) {}
    std::optional<PointerHit> raycast(World&, Vec2 p) override {
        const auto& items = ui_.pointerList();
        // The list runs back to front, so reading it backwards meets the topmost element first.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (!it->takesPointer || !it->screenCorners) continue;
            // The list may be the one drawn last frame; what went away since takes nothing.
            if (const SceneObject* o = it->object.get(); !o || !o->activeInHierarchy()) continue;
            bool inside =
                it->mode == CanvasMode::World ? quadContains(*it->screenCorners, p) : it->rect.contains(p);
            if (!inside) continue;
            PointerHit hit;
            hit.object = it->object;
            // An item's canvas is the root it was collected under, so an element inside an inner
            // canvas still reports the root canvas's object here.
            hit.top = it->canvas ? Handle<SceneObject>(&it->canvas->object()) : Handle<SceneObject>();
            hit.onCanvas = true;
            return hit;
        }
        return std::nullopt;
    }

private:
    const UiService& ui_;
};

// A text that has a size keeps at least a pixel of it however far its canvas shrinks.
int scaledFontSize(int size, float scale) {
    // Size 14 at scale 0.5 becomes 7; size 3 at 0.1 would round to 0 and is raised to 1. Zero and
    // negative sizes pass through unchanged.
    if (size <= 0 || scale == 1) return size;
    return std::max(1, static_cast<int>(std::lround(float(size) * scale)));
}

// The cached lists hold components whether enabled or not, as switching one does not rebuild them
// here, so the state is asked at each use. Gives the first live one, or null.
template <class T> const T* liveIn(const std::vector<const T*>& list) {
    for (const T* c : list)
        if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

} // namespace

// What the collector needs of one element, found once per change of its component list instead
// of by casts on every visit.
struct UiService::Element {
    // Compared together with componentsVersion, so that an entry left by another object at the
    // same address is not taken for this one's.
    std::uint64_t objectOrder = 0;
    std::uint64_t componentsVersion = 0;
    // The frame of the last elementOf call, by which frameEnd decides what to drop.
    std::uint64_t usedFrame = 0;
    const Canvas* canvas = nullptr;
    const RectTransform* rect = nullptr;
    std::vector<const CanvasGroup*> groups;
    std::vector<const Button*> buttons;
    std::vector<const Toggle*> toggles;
    struct Part {
        UiDrawKind kind;
        const Component* component;
        // Set only for parts of kind Text, and null even there when the graphic is not a Text.
        const Text* text = nullptr;
    };
    std::vector<Part> parts; // graphics, sliders and toggles in component order
};

const UiService::Element& UiService::elementOf(const SceneObject& o) const {
    // The map is keyed by address and holds its entries through pointers, so a returned reference
    // stays good when the map grows.
    auto& slot = elements_[&o];
    if (!slot) slot = std::make_unique<Element>();
    Element& e = *slot;
    e.usedFrame = world_.time().frameCount();
    if (e.objectOrder == o.creationOrder() && e.componentsVersion == o.componentsVersion()) return e;
    // Starting again from an empty entry drops pointers to components that have been removed. It
    // wipes usedFrame too, which is why that is set a second time.
    e = Element{};
    e.objectOrder = o.creationOrder();
    e.componentsVersion = o.componentsVersion();
    e.usedFrame = world_.time().frameCount();
    for (auto& c : o.components()) {
        const Component* k = c.get();
        // The first canvas and the first RectTransform win; groups, buttons and toggles are all
        // kept.
        if (auto* canvas = dynamic_cast<const Canvas*>(k); canvas && !e.canvas) e.canvas = canvas;
        if (auto* rt = dynamic_cast<const RectTransform*>(k); rt && !e.rect) e.rect = rt;
        if (auto* g = dynamic_cast<const CanvasGroup*>(k)) e.groups.push_back(g);
        if (auto* b = dynamic_cast<const Button*>(k)) e.buttons.push_back(b);
        if (auto* t = dynamic_cast<const Toggle*>(k)) e.toggles.push_back(t);
        // The order of the tests matters: Image and RawImage are UiGraphicBase as well, so the
        // base test has to come after them.
        if (dynamic_cast<const Image*>(k))
            e.parts.push_back({UiDrawKind::Image, k});
        else if (dynamic_cast<const RawImage*>(k))
            e.parts.push_back({UiDrawKind::RawImage, k});
        else if (dynamic_cast<const UiGraphicBase*>(k))
            e.parts.push_back({UiDrawKind::Text, k, dynamic_cast<const Text*>(k)});
        else if (dynamic_cast<const Slider*>(k))
            e.parts.push_back({UiDrawKind::Slider, k});
        else if (dynamic_cast<const Toggle*>(k))
            e.parts.push_back({UiDrawKind::Toggle, k});
    }
    return e;
}

struct UiService::Collector {
    const UiService& ui;
    const Canvas& root;
    CanvasView view;
    const EventSystem& events;
    std::vector<UiDrawItem>& out;

    // Without a live button or toggle the state is None, even under the pointer. Otherwise the
    // first match wins: a button that is not interactable stays Disabled while held, and one both
    // held and hovered is Pressed.
    UiControlState controlOf(const SceneObject& o, const Element& e) const {
        const Button* button = liveIn(e.buttons);
        if (!button && !liveIn(e.toggles)) return UiControlState::None;
        if (button && !button->interactable) return UiControlState::Disabled;
        if (events.pressed(0) == &o) return UiControlState::Pressed;
        if (events.isHovered(o)) return UiControlState::Highlighted;
        return UiControlState::Normal;
    }

    // Fills in what all kinds share. Of the colour only the alpha is set: graphics then replace
    // the whole colour and multiply the alpha in again, while sliders and toggles keep it as it is
    // here.
    UiDrawItem base(const Component& c, UiDrawKind kind, const Rect& rect, float alpha) const {
        UiDrawItem item;
        item.kind = kind;
        item.object = &c.object();
        item.canvas = const_cast<Canvas*>(&root);
        item.mode = root.mode;
        item.rect = rect;
        item.screenCorners = view.screenCorners(rect);
        if (view.world()) item.worldCorners = view.worldCorners(rect);
        item.color.a = alpha;
        return item;
    }

    // Walks depth first, an element before its children, which yields the painting order.
    // Rectangle and alpha are handed down, so elements need no walk of their own up to the root as
    // in uiRectOf. An inactive object ends the walk for all below it.
    void visit(const SceneObject& o, const Rect& parentRect, float parentAlpha, bool isRoot) {
        if (!o.activeSelf()) return;
        const Element& e = ui.elementOf(o);
        Rect rect = parentRect;
        float alpha = parentAlpha;
        // Nothing has been handed down at the root, so the canvas view and CanvasGroup give the
        // starting values in place of the arguments.
        if (isRoot) {
            rect = view.rootRect();
            alpha = CanvasGroup::combinedAlpha(o);
        } else {
            // A switched-off inner canvas hides what it holds.
            if (e.canvas && !e.canvas->enabled()) return;
            if (e.rect) rect = e.rect->layoutIn(rect, view.scale);
            // Alphas multiply down the tree: 0.5 inside 0.5 gives 0.25. Each is clamped first, so
            // a group set to 2 counts as 1.
            for (const CanvasGroup* g : e.groups)
                if (g->enabled()) alpha *= math::clamp01(g->alpha);
        }
        const UiControlState control = controlOf(o, e);
        std::size_t checks = 0; // toggle checks go over the element's own graphics
        for (const Element::Part& part : e.parts) {
            const Component* c = part.component;
            if (!c->enabled()) continue;
            switch (part.kind) {
            case UiDrawKind::Image:
            case UiDrawKind::RawImage:
            case UiDrawKind::Text: {
                auto* g = static_cast<const UiGraphicBase*>(c);
                UiDrawItem item = base(*g, part.kind, rect, alpha);
                item.color = g->color;
                item.color.a *= alpha;
                item.takesPointer = true;
                item.control = control;
                if (part.kind == UiDrawKind::Image) {
                    auto* image = static_cast<const Image*>(g);
                    item.texture = image->sprite;
                    item.filled = image->filled;
                    item.fillMethod = image->fillMethod;
                    item.fillOrigin = image->fillOrigin;
                    item.fillAmount = image->fillAmount();
                } else if (part.kind == UiDrawKind::RawImage) {
                    item.texture = static_cast<const RawImage*>(g)->texture;
                } else if (const Text* text = part.text) {
                    item.text = text->text;
                    item.fontSize = scaledFontSize(text->fontSize, view.scale);
                    item.alignment = text->alignment;
                }
                // The last `checks` items of the list are this element's toggle marks, and
                // graphics go in just before them. With a Toggle listed ahead of its Image, the
                // image still lands under the mark.
                out.insert(out.end() - static_cast<std::ptrdiff_t>(checks), std::move(item));
                break;
            }
            case UiDrawKind::Slider: {
                auto* s = static_cast<const Slider*>(c);
                UiDrawItem item = base(*s, UiDrawKind::Slider, rect, alpha);
                item.filled = true;
                item.fillAmount = s->normalizedValue();
                out.insert(out.end() - static_cast<std::ptrdiff_t>(checks), std::move(item));
                break;
            }
            case UiDrawKind::Toggle: {
                auto* t = static_cast<const Toggle*>(c);
                UiDrawItem item = base(*t, UiDrawKind::Toggle, rect, alpha);
                item.control = control;
                item.isOn = t->isOn();
                out.push_back(std::move(item));
                ++checks;
                break;
            }
            }
        }
        // Children come after the element's own items, toggle marks included, and so paint over
        // them.
        for (const Transform* child : o.transform().children())
            visit(child->object(), rect, alpha, false);
    }
};

UiService::UiService(World& world)
    : world_(world), backend_(std::make_unique<UiBackend>()), events_(world), gui_(world, *this) {
    events_.addRaycaster(std::make_unique<CanvasRaycaster>(*this));
    events_.addRaycaster(std::make_unique<ColliderRaycaster>());
}

UiService::~UiService() = default;

// Adding a canvas twice keeps one entry. The list holds plain pointers, so a canvas must be
// removed before it is destroyed. Adding and removing both mark the saved draw list as out of
// date.
void UiService::addCanvas(Canvas& canvas) {
    if (std::find(canvases_.begin(), canvases_.end(), &canvas) == canvases_.end())
        canvases_.push_back(&canvas);
    listCurrent_ = false;
}

void UiService::removeCanvas(Canvas& canvas) {
    std::erase(canvases_, &canvas);
    listCurrent_ = false;
}

// The reference points at a member that a later render or pointerList call may refill, so it
// should not be held on to.
const std::vector<UiDrawItem>& UiService::pointerList() const {
    // The pointer meets what was drawn last frame, when a frame was drawn and no canvas came or
    // went since; otherwise the interface as it stands now.
    if (listCurrent_ && listFrame_ + 1 == world_.time().frameCount() &&
        listScreen_ == world_.device().screenSize())
        return drawList_;
    // A list drawn in frame 10 serves during frame 11 only, and only at the same screen size; in
    // any other case the canvases are walked again here.
    pointerScratch_ = collect();
    return pointerScratch_;
}

// Takes ownership. Null brings back a plain UiBackend, so backend_ can be used without a check.
void UiService::setBackend(std::unique_ptr<UiBackend> backend) {
    backend_ = backend ? std::move(backend) : std::make_unique<UiBackend>();
}

std::vector<UiDrawItem> UiService::collect() const {
    // A canvas inside another is not a root: visit reaches it through its parent, and listing it
    // here would draw it twice.
    std::vector<const Canvas*> roots;
    for (const Canvas* c : canvases_)
        if (c->isActiveAndEnabled() && Canvas::rootOf(c->object()) == c) roots.push_back(c);
    // Screen canvases sort last and so paint over the world ones. Within a mode the lower `order`
    // goes first, and ties keep the order in which the canvases were added.
    std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
        bool aScreen = a->mode == CanvasMode::Screen, bScreen = b->mode == CanvasMode::Screen;
        if (aScreen != bScreen) return bScreen;
        return a->order < b->order;
    });
    std::vector<UiDrawItem> out;
    for (const Canvas* root : roots) {
        Collector collector{*this, *root, CanvasView::of(root), events_, out};
        collector.visit(root->object(), Rect{}, 1.0f, true);
    }
    return out;
}

void UiService::frameBegin(World&) {
    events_.update();
}

// The frame number and screen size are saved with the list for pointerList to compare. The
// immediate-mode list is emptied here, so this has to come before the frame's onGui passes.
void UiService::render(World& w) {
    drawList_ = collect();
    listFrame_ = w.time().frameCount();
    listScreen_ = w.device().screenSize();
    listCurrent_ = true;
    gui_.beginFrame();
}

// Needs render to have run first, as it presents the list made there. The sweep takes place only
// with more than 64 entries and on frames divisible by 256: at frame 1024 an element last used in
// frame 767 is dropped, and one used in 768 stays.
void UiService::frameEnd(World& w) {
    backend_->present(drawList_, gui_.drawn());
    // Forget elements not seen for a while (their objects may be gone, and the address reused).
    if (elements_.size() > 64 && w.time().frameCount() % 256 == 0)
        std::erase_if(elements_,
                      [&](const auto& kv) { return kv.second->usedFrame + 256 < w.time().frameCount(); });
}

} // namespace ip
