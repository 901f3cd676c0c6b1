#include "engine/ui/UiService.h"

#include "engine/ui/ColliderRaycaster.h"

#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace ip {

namespace {

// The canvases' own raycaster: the topmost element that takes the pointer.
class CanvasRaycaster final : public PointerRaycaster {
public:
    explicit CanvasRaycaster(const UiService& ui) : ui_(ui) {}
    std::optional<PointerHit> raycast(World&, Vec2 p) override {
        auto items = ui_.collect();
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (!it->takesPointer || !it->screenCorners) continue;
            bool inside =
                it->mode == CanvasMode::World ? quadContains(*it->screenCorners, p) : it->rect.contains(p);
            if (!inside) continue;
            PointerHit hit;
            hit.object = it->object;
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
    if (size <= 0 || scale == 1) return size;
    return std::max(1, static_cast<int>(std::lround(float(size) * scale)));
}

template <class T> const T* liveOn(const SceneObject& o) {
    for (const T* c : o.getComponents<T>())
        if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

struct Collector {
    const Canvas& root;
    CanvasView view;
    const EventSystem& events;
    std::vector<UiDrawItem>& out;

    UiControlState controlOf(const SceneObject& o) const {
        const Button* button = liveOn<Button>(o);
        if (!button && !liveOn<Toggle>(o)) return UiControlState::None;
        if (button && !button->interactable) return UiControlState::Disabled;
        if (events.pressed(0) == &o) return UiControlState::Pressed;
        if (events.isHovered(o)) return UiControlState::Highlighted;
        return UiControlState::Normal;
    }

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

    void visit(const SceneObject& o, const Rect& parentRect, float parentAlpha, bool isRoot) {
        if (!o.activeSelf()) return;
        Rect rect = parentRect;
        float alpha = parentAlpha;
        if (isRoot) {
            rect = view.rootRect();
            alpha = CanvasGroup::combinedAlpha(o);
        } else {
            // A switched-off inner canvas hides what it holds.
            if (const Canvas* inner = o.getComponent<Canvas>(); inner && !inner->enabled()) return;
            if (const RectTransform* rt = o.getComponent<RectTransform>())
                rect = rt->layoutIn(rect, view.scale);
            for (const CanvasGroup* g : o.getComponents<CanvasGroup>())
                if (g->enabled()) alpha *= math::clamp01(g->alpha);
        }
        const UiControlState control = controlOf(o);
        std::vector<UiDrawItem> checks; // over the element's own graphics, whatever the component order
        for (auto& c : o.components()) {
            if (!c->enabled()) continue;
            if (auto* g = dynamic_cast<const UiGraphicBase*>(c.get())) {
                UiDrawKind kind = dynamic_cast<const Image*>(g)      ? UiDrawKind::Image
                                  : dynamic_cast<const RawImage*>(g) ? UiDrawKind::RawImage
                                                                     : UiDrawKind::Text;
                UiDrawItem item = base(*g, kind, rect, alpha);
                item.color = g->color;
                item.color.a *= alpha;
                item.takesPointer = true;
                item.control = control;
                if (auto* image = dynamic_cast<const Image*>(g)) {
                    item.texture = image->sprite;
                    item.filled = image->filled;
                    item.fillMethod = image->fillMethod;
                    item.fillOrigin = image->fillOrigin;
                    item.fillAmount = image->fillAmount();
                } else if (auto* raw = dynamic_cast<const RawImage*>(g)) {
                    item.texture = raw->texture;
                } else if (auto* text = dynamic_cast<const Text*>(g)) {
                    item.text = text->text;
                    item.fontSize = scaledFontSize(text->fontSize, view.scale);
                    item.alignment = text->alignment;
                }
                out.push_back(std::move(item));
            } else if (auto* s = dynamic_cast<const Slider*>(c.get())) {
                UiDrawItem item = base(*s, UiDrawKind::Slider, rect, alpha);
                item.filled = true;
                item.fillAmount = s->normalizedValue();
                out.push_back(std::move(item));
            } else if (auto* t = dynamic_cast<const Toggle*>(c.get())) {
                UiDrawItem item = base(*t, UiDrawKind::Toggle, rect, alpha);
                item.control = control;
                item.isOn = t->isOn();
                checks.push_back(std::move(item));
            }
        }
        for (auto& item : checks)
            out.push_back(std::move(item));
        for (const Transform* child : o.transform().children())
            visit(child->object(), rect, alpha, false);
    }
};

} // namespace

UiService::UiService(World& world)
    : world_(world), backend_(std::make_unique<UiBackend>()), events_(world), gui_(world, *this) {
    events_.addRaycaster(std::make_unique<CanvasRaycaster>(*this));
    events_.addRaycaster(std::make_unique<ColliderRaycaster>());
}

UiService::~UiService() = default;

void UiService::addCanvas(Canvas& canvas) {
    if (std::find(canvases_.begin(), canvases_.end(), &canvas) == canvases_.end())
        canvases_.push_back(&canvas);
}

void UiService::removeCanvas(Canvas& canvas) {
    std::erase(canvases_, &canvas);
}

void UiService::setBackend(std::unique_ptr<UiBackend> backend) {
    backend_ = backend ? std::move(backend) : std::make_unique<UiBackend>();
}

std::vector<UiDrawItem> UiService::collect() const {
    std::vector<const Canvas*> roots;
    for (const Canvas* c : canvases_)
        if (c->isActiveAndEnabled() && Canvas::rootOf(c->object()) == c) roots.push_back(c);
    std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
        bool aScreen = a->mode == CanvasMode::Screen, bScreen = b->mode == CanvasMode::Screen;
        if (aScreen != bScreen) return bScreen;
        return a->order < b->order;
    });
    std::vector<UiDrawItem> out;
    for (const Canvas* root : roots) {
        Collector collector{*root, CanvasView::of(root), events_, out};
        collector.visit(root->object(), Rect{}, 1.0f, true);
    }
    return out;
}

void UiService::frameBegin(World&) {
    events_.update();
}

void UiService::render(World&) {
    drawList_ = collect();
    gui_.beginFrame();
}

void UiService::frameEnd(World&) {
    backend_->present(drawList_, gui_.drawn());
}

} // namespace ip
