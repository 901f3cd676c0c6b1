// The scene tags and object names through which the game's behaviours find and recognise each
// other. Level data must use exactly these.
#pragma once

#include <string_view>

namespace ip::tags {

inline constexpr std::string_view J3 = "J3"; // the player robot (all four models)
inline constexpr std::string_view ground = "ground";
inline constexpr std::string_view bullet = "bullet";           // player pulse-rifle bullets
inline constexpr std::string_view bulletEnemy = "bulletEnemy"; // enemy bullets
inline constexpr std::string_view powerUpHealth = "powerUpHealth";
inline constexpr std::string_view powerUpAmmo = "powerUpAmmo";
inline constexpr std::string_view powerUpMissle = "powerUpMissle";
inline constexpr std::string_view eyeBot = "eyeBot";               // EyeBot drones
inline constexpr std::string_view eyebotsingle = "eyebotsingle";   // EyeBot1 drones
inline constexpr std::string_view eyebotwalk = "eyebotwalk";       // EyeBot2 drones
inline constexpr std::string_view sentryGunMech = "sentryGunMech"; // SentryGunForMechHeavy turrets
inline constexpr std::string_view sentryGun = "sentryGun";         // SentryGunForMechSimple turrets
inline constexpr std::string_view MainCamera = "MainCamera";
inline constexpr std::string_view UI = "UI";
inline constexpr std::string_view Player = "Player"; // the third-person soldier
inline constexpr std::string_view Untagged = "Untagged";

} // namespace ip::tags

namespace ip::names {

inline constexpr std::string_view J3 = "J3";
inline constexpr std::string_view J3Mesh = "J3.Mesh";            // stand-alone turrets aim here
inline constexpr std::string_view Bullettarget = "Bullettarget"; // eye bots and walker turrets aim here
inline constexpr std::string_view eyeBot = "eyeBot";             // counted by the victory check
inline constexpr std::string_view SentryGun = "SentryGun";       // counted by the victory check
inline constexpr std::string_view j3BulletSpawn = "j3BulletSpawn";
inline constexpr std::string_view missleSpawnL = "missleSpawnL";
inline constexpr std::string_view missleSpawnR = "missleSpawnR";
inline constexpr std::string_view particleJetpackPrefab = "particleJetpackPrefab";
inline constexpr std::string_view particleJetpack2 = "particleJetpack2";
inline constexpr std::string_view particleJetpackSmoke = "particleJetpackSmoke";
inline constexpr std::string_view particleJetpackSmoke2 = "particleJetpackSmoke2";
inline constexpr std::string_view j3EnemyLookPoint = "j3EnemyLookPoint"; // child of the robot
inline constexpr std::string_view lookAtMesh = "lookAtMesh";             // child of an enemy
inline constexpr std::string_view locationPrefix = "location";           // "location0" … "location8"
inline constexpr std::string_view cameraPos = "cameraPos";
inline constexpr std::string_view Camera = "Camera";
inline constexpr std::string_view allGUI = "allGUI";
inline constexpr std::string_view oldCamera = "oldCamera";
inline constexpr std::string_view oldGUI = "oldGUI";
inline constexpr std::string_view iconStart = "iconStart";
inline constexpr std::string_view iconControls = "iconControls";
inline constexpr std::string_view iconRetry = "iconRetry";
inline constexpr std::string_view iconMainMenu = "iconMainMenu";

} // namespace ip::names
