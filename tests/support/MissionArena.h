// The small arena the mission scenarios play in: a sun, a camera, the ground, the level logic,
// the interface's two panels the level counter needs, the robot, and `copies` of a mission's
// template (the first at the origin, the others on a grid `spacing` metres apart, on a ground of
// 2 km across).
#pragma once

#include <string>

namespace ip::test {

inline std::string missionArena(int mission, int copies = 1, int spacing = 120) {
    std::string s = R"([
        {"name": "Sun", "transform": {"euler": [50, -30, 0]}, "components": [{"type": "Light"}]},
        {"name": "Eye", "tag": "MainCamera", "transform": {"position": [0, 3, -48]},
         "components": [{"type": "Camera"}]},
        {"name": "Ground", "tag": "ground", "transform": {"position": [0, -0.5, 0], "scale": [)" +
                    std::to_string(copies > 1 ? 2000 : 100) + ", 1, " +
                    std::to_string(copies > 1 ? 2000 : 100) + R"(]},
         "components": [{"type": "BoxCollider"}]},
        {"name": "GameLogic", "components": [{"type": "GamePlay"}]},
        {"name": "UI", "tag": "UI", "children": [{"name": "Controls"}, {"name": "Success", "active": false}]},
        {"name": "J3", "tag": "J3", "transform": {"position": [0, 0, -40]}, "components": [
            {"type": "J3", "bullet": "templates/level/playerBullet", "missle": "templates/level/missile"},
            {"type": "BoxCollider", "size": [1, 2, 1], "center": [0, 1, 0]}],
         "children": [{"name": "J3.Mesh", "transform": {"position": [0, 1.2, 0]}},
                      {"name": "Bullettarget", "transform": {"position": [0, 1.2, 0]}},
                      {"name": "j3BulletSpawn", "transform": {"position": [0, 1, 1]}}]})";
    for (int i = 0; i < copies; ++i) {
        const std::string at = i == 0
                                   ? std::string()
                                   : R"("transform": {"position": [)" + std::to_string((i % 10) * spacing) +
                                         ", 0, " + std::to_string((i / 10) * spacing) + "]}, ";
        s += R"(,{"template": "templates/missions/mission)" + std::to_string(mission) +
             R"(", "overrides": {)" + at +
             R"("components": {"level": {"successpanel": "/UI/Success", "controls": "/UI/Controls"}}}})";
    }
    return s + "]";
}

} // namespace ip::test
