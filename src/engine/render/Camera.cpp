/*
 * Converts points and rays between world, viewport and screen space, and builds the matrices for
 * drawing. pixelRect() feeds aspect(), which feeds verticalFieldOfView(); the projection and the
 * point conversions share that angle, so picking agrees with the picture. Cameras join the world's
 * RenderService on attach and leave it on detach, and main() and allEnabled() search its list.
 */
#include "engine/render/Camera.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "engine/render/RenderService.h"
#include "engine/scene/Fields.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace ip {

void Camera::describe(Fields<Camera>& f) {
    f.field("fieldOfView", &Camera::fieldOfView)
        // A near plane at or behind the eye has no view volume and breaks the view rays.
        .field("near", &Camera::nearClip,
               [](float n) { return n > 0 ? std::string() : std::string("\"near\" must be above 0"); })
        .field("far", &Camera::farClip)
        .field("viewport", &Camera::viewport)
        .field("depth", &Camera::depth)
        .field("fitAspect", &Camera::fitAspect);
}

void Camera::onAttach() {
    world().ensureService<RenderService>().add(*this);
}
void Camera::onDetach() {
    // The service may be absent by now, hence a lookup with a null check instead of ensureService.
    if (auto* s = world().service<RenderService>()) s->remove(*this);
}

Rect Camera::pixelRect() const {
    auto screen = Vec2(world().device().screenSize());
    return {viewport.x * screen.x, viewport.y * screen.y, viewport.width * screen.x,
            viewport.height * screen.y};
}

float Camera::aspect() const {
    Rect px = pixelRect();
    // A collapsed viewport has no shape; square keeps the matrices finite.
    if (px.width <= 0 || px.height <= 0) return 1.0f;
    return px.width / px.height;
}

float Camera::verticalFieldOfView() const {
    const float a = aspect();
    // A fitAspect of 0 is not above a positive aspect, so it switches widening off. Angles outside
    // 0 to 180 come back unchanged, as their tangent would be meaningless here.
    if (!(fitAspect > a) || !(fieldOfView > 0 && fieldOfView < 180)) return fieldOfView;
    // Keeps the half-width tangent at what fitAspect would give. With 60 degrees, fitAspect 1.6
    // and aspect 0.8, tan 30 = 0.577 doubles to 1.155, and the result is about 98 degrees.
    const float tanHalf = std::tan(fieldOfView * math::kDegToRad * 0.5f) * fitAspect / a;
    return 2 * std::atan(tanHalf) * math::kRadToDeg;
}

Mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    Mat4 camToWorld = glm::translate(Mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
    return glm::inverse(camToWorld);
}

Mat4 Camera::projectionMatrix() const {
    return glm::perspectiveLH_NO(verticalFieldOfView() * math::kDegToRad, aspect(), nearClip, farClip);
}

Vec3 Camera::viewportToCamera(Vec3 v) const {
    // Half the view's height at depth z is z * tanHalf. At 90 degrees and aspect 2, viewport (1,
    // 0.5) at depth 10 gives (20, 0, 10).
    float tanHalf = std::tan(verticalFieldOfView() * math::kDegToRad * 0.5f);
    float ndcX = v.x * 2.0f - 1.0f, ndcY = v.y * 2.0f - 1.0f;
    return {ndcX * tanHalf * aspect() * v.z, ndcY * tanHalf * v.z, v.z};
}

bool Camera::hasViewVolume() const {
    Rect px = pixelRect();
    return fieldOfView > 0 && fieldOfView < 180 && nearClip > 0 && farClip > nearClip && px.width > 0 &&
           px.height > 0;
}

Frustum Camera::frustum() const {
    return Frustum::fromMatrix(projectionMatrix() * viewMatrix());
}

Ray Camera::viewportPointToRay(Vec3 viewportPoint) const {
    Vec3 onNear = viewportToCamera({viewportPoint.x, viewportPoint.y, nearClip});
    // The direction comes from the plane at depth 1, which is never a zero vector, whatever the near plane.
    Vec3 along = viewportToCamera({viewportPoint.x, viewportPoint.y, 1.0f});
    const Transform& t = transform();
    Quat r = t.rotation();
    // The z passed in has no effect: the start uses nearClip and the direction uses depth 1.
    return {t.position() + r * onNear, r * (along / glm::length(along))};
}

Ray Camera::screenPointToRay(Vec3 s) const {
    Rect px = pixelRect();
    // Dividing by a collapsed viewport would give infinities, so the ray goes through the centre.
    if (px.width <= 0 || px.height <= 0) return viewportPointToRay({0.5f, 0.5f, s.z});
    return viewportPointToRay({(s.x - px.x) / px.width, (s.y - px.y) / px.height, s.z});
}

Vec3 Camera::worldToViewportPoint(Vec3 world) const {
    const Transform& t = transform();
    // Undoes position and rotation but not scale, matching viewMatrix().
    Vec3 c = glm::inverse(t.rotation()) * (world - t.position());
    float tanHalf = std::tan(verticalFieldOfView() * math::kDegToRad * 0.5f);
    // A point in the camera's own plane (depth 0) has no place on the view: it is off screen, beyond
    // the edge on its side. Results stay finite so callers can subtract and compare them safely.
    constexpr float kOffScreen = 1e6f;
    const float spanX = c.z * tanHalf * aspect(), spanY = c.z * tanHalf;
    auto mapped = [&](float along, float span) {
        // Behind the camera the span is negative and the point comes out mirrored, so callers must
        // check that z is above 0 before trusting x and y.
        if (span == 0.0f || !std::isfinite(along / span)) return along < 0 ? -kOffScreen : kOffScreen;
        return std::clamp(along / span * 0.5f + 0.5f, -kOffScreen, kOffScreen);
    };
    return {mapped(c.x, spanX), mapped(c.y, spanY), c.z};
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
    Vec3 v = worldToViewportPoint(world);
    Rect px = pixelRect();
    return {px.x + v.x * px.width, px.y + v.y * px.height, v.z};
}

Vec3 Camera::viewportToWorldPoint(Vec3 v) const {
    const Transform& t = transform();
    return t.position() + t.rotation() * viewportToCamera(v);
}

Vec3 Camera::screenToWorldPoint(Vec3 s) const {
    Rect px = pixelRect();
    if (px.width <= 0 || px.height <= 0) return viewportToWorldPoint({0.5f, 0.5f, s.z});
    return viewportToWorldPoint({(s.x - px.x) / px.width, (s.y - px.y) / px.height, s.z});
}

Camera* Camera::main(World& w) {
    // Disabled and inactive cameras are already filtered out, so a tagged one that is switched off
    // does not hide a later one.
    for (Camera* c : allEnabled(w))
        if (c->object().compareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allEnabled(World& w) {
    std::vector<Camera*> out;
    if (auto* s = w.service<RenderService>())
        for (Camera* c : s->cameras())
            if (c->isActiveAndEnabled()) out.push_back(c);
    return out;
}

} // namespace ip
