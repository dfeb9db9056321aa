// Level set-up: the template copy, the vehicle's start pose, pad dressing, fans, the
// portal clone, the tutorial guide and the theme.
#include "game/GameManager.h"

#include "drawing/DrawPhysycs.h"
#include "levels/LandDressing.h"
#include "levels/LevelManager.h"
#include "levels/LevelPack.h"
#include "levels/ThemeManager.h"
#include "objects/Fan.h"
#include "objects/Portal.h"
#include "progress/PlayerDataManager.h"
#include "services/ExternalManager.h"
#include "vehicle/Motor.h"
#include "vehicle/VehiclePhysics.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/json/Json.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TrailRenderer.h"

namespace {
constexpr float MOTOR_LIFT = 0.22f;
constexpr float MOTOR_SCALE = 1.8f;
constexpr float GOAL_HEIGHT_SCALE = 1.2f;
constexpr float PAD_SPRITE_FACTOR = 0.1f;

// Accepts positive numbers only: "2.5" gives 2.5, while "0" and "-1" return false even though out
// has already been overwritten. Callers must check the result before they use out.
bool ParseSeconds(const std::string& text, float& out) {
    auto value = eng::json::parseFloat(text);
    if (!value) return false;
    out = *value;
    return out > 0;
}
} // namespace

// Sets up the player's current level: it counts the attempt, places a copy of the level's template
// under LevelPar and lets the helpers below work on that copy. Without a template or a LevelPar it
// logs an error and returns early, with the attempt already counted, the body kinematic and
// currentPack unchanged.
void GameManager::SetLevel() {
    PlayerDataManager& progress = PlayerDataManager::Instance();
    const int level = progress.GetCurrentLevel();
    progress.IncrementAttempt();
    // A trail left on would draw a streak across the jump to the new start position.
    if (motor) {
        if (auto* trail = motor->getComponent<eng::TrailRenderer>()) trail->setEnabled(false);
    }
    // A kinematic body is not moved by gravity or contacts, so the vehicle stays where PlaceMotor
    // puts it while the level is built around it.
    if (Motor::Instance) VehiclePhysics::SetKinematic(Motor::Instance->mRigidBody.get(), true);

    LevelManager* catalogue = LevelManager::Instance;
    LevelPack* original = catalogue ? catalogue->GetLevelPack() : nullptr;
    if (!original || !LevelPar) {
        eng::Log::error("game", !original ? "Scene1: the level catalogue has no template for level " +
                                                std::to_string(level)
                                          : "Scene1: no LevelPar to place the level under");
        return;
    }
    eng::GameObject& copy = world()->instantiate(original->gameObject(), &LevelPar->transform(), false);
    copy.setActive(true);
    LevelPack* pack = copy.getComponent<LevelPack>();
    currentPack = pack;

    PlaceMotor(*original);
    if (eng::Transform* goal = pack->GetCurrentGoal()) goal->setLocalScale(eng::Vec3(1, GOAL_HEIGHT_SCALE, 1));
    else eng::Log::warning("game", "level \"" + copy.name() + "\" has no \"WinArea\" child");

    SetText(mTextLevel.get(), level_identity::Caption(level));
    // The identity is parsed from the placed copy's name, since ParseName counts on the suffix
    // that placing adds. ReportLevelFinish later sends this same stored identity, so start and
    // finish events agree.
    mLevelIdentity = level_identity::Make(catalogue->GetPrefabIndex(), catalogue->GetLoopIndex(), copy.name());
    ExternalManager::Instance().OnLevelStart(mLevelIdentity.levelIndex, mLevelIdentity.loopIndex,
                                             mLevelIdentity.levelDifficulty, mLevelIdentity.levelName,
                                             mLevelIdentity.levelType);
    if (world()->find("HelpTrigger")) mHelpMultiplePhase = true;

    DressPads(*pack);
    CollectFans(*pack);
    PrepareClone(*pack);
    ReadTutorial(*pack, level);
    // Runs before ApplyTheme, so that pit ground added under "Land" is already there when "Land"
    // is handed to the theme.
    LandDressing::Dress(pack->transform());
    ApplyTheme(level);
    if (motor) motor->transform().setLocalScale(eng::Vec3(MOTOR_SCALE));
}

// Reads the start marker from the template rather than from the copy. Without a marker the vehicle
// keeps its present pose and only a warning is logged.
void GameManager::PlaceMotor(const LevelPack& original) {
    if (!motor) return;
    if (!original.posPlayer) {
        eng::Log::warning("game", "level \"" + original.gameObject().name() + "\" has no posPlayer start marker");
        return;
    }
    const eng::Transform& start = *original.posPlayer;
    const float pitch = start.eulerAngles().z;
    // The lift is added along world y whatever the slope: a marker at height 1.0 puts the vehicle
    // at 1.22.
    motor->transform().setPosition(start.position() + eng::Vec3(0, MOTOR_LIFT, 0));
    // The marker's tilt about z becomes a pitch about x with the opposite sign, because the
    // vehicle is turned 90 degrees about y. A marker tilted by 15 degrees gives the angles (-15,
    // 90, 0).
    motor->transform().setRotation(eng::math::euler(eng::Vec3(-pitch, 90, 0)));
}

void GameManager::DressPads(LevelPack& copy) {
    std::vector<eng::Transform*> pads = copy.GetPadArea();
    for (eng::Transform* pad : pads) DressPad(*pad);
    // The total is the number of pads, not their surface, and is 0 for a level without pads.
    if (DrawPhysycs::Instance) DrawPhysycs::Instance->SetTotalDrawArea(static_cast<int>(pads.size()));
}

// Swaps the pad's mesh for the padDrawLine and padDraw sprites, sized to the pad. A sprite that is
// not assigned is skipped, and the pad's mesh is hidden either way.
void GameManager::DressPad(eng::Transform& pad) {
    const eng::Quat authored = pad.localRotation();
    // The sprites are attached with their world pose kept, so the pad is set to the identity
    // rotation first. Restoring the authored rotation at the end then turns pad and sprites
    // together; attached to a tilted pad, they would stay out of line with it.
    pad.setLocalRotation(eng::Quat(1, 0, 0, 0));
    if (pad.childCount() > 0) pad.child(0).gameObject().setActive(false);
    // A pad with a local scale of 30 by 5 gets sprites of size 3 by 0.5.
    const eng::Vec2 size(pad.localScale().x * PAD_SPRITE_FACTOR, pad.localScale().y * PAD_SPRITE_FACTOR);
    for (const eng::Ref<eng::GameObject>& sprite : {padDrawLine, padDraw}) {
        if (!sprite) continue;
        // Keeps the sprite's world scale too, so its drawing size alone fits it to the pad.
        eng::GameObject& dressing = world()->instantiate(*sprite, &pad, true);
        if (auto* renderer = dressing.getComponentInChildren<eng::SpriteRenderer>(true)) renderer->size = size;
        dressing.transform().setLocalPosition(eng::Vec3(0));
        dressing.setActive(true);
    }
    pad.setLocalRotation(authored);
    if (auto* mesh = pad.gameObject().getComponent<eng::MeshRenderer>()) mesh->setEnabled(false);
}

void GameManager::CollectFans(LevelPack& copy) {
    // Drops the references to the previous level's fans, which would otherwise stay in the list
    // beside the new ones.
    mFan.clear();
    for (Fan* fan : copy.gameObject().getComponentsInChildren<Fan>()) mFan.push_back(fan->refAs<Fan>());
}

void GameManager::CheckFanObstruction() {
    for (const eng::Ref<Fan>& fan : mFan)
        if (fan) fan->CheckObstruction();
}

// Creates one clone of the vehicle if a direct child of the level holds a Portal anywhere beneath
// it. The return after the first match keeps a level with several portals from creating several
// clones.
void GameManager::PrepareClone(LevelPack& copy) {
    if (!Motor::Instance) return;
    for (eng::Transform* child : copy.transform().children()) {
        if (!child->gameObject().getComponentInChildren<Portal>()) continue;
        Motor::Instance->CreateClone();
        return;
    }
}

// Reads the guide from the "Tutorials" child: its first child is the hand, whose name is the
// duration in seconds and whose children are route points, and its second child is the trail. On
// each early return mTutorialHand stays null, which SetLose takes to mean that the level has no
// tutorial.
void GameManager::ReadTutorial(LevelPack& copy, int levelNumber) {
    mTutorialHand.reset();
    mTutorialLine.reset();
    eng::Transform* tutorials = copy.transform().find("Tutorials");
    if (!tutorials) return;
    const int catalogueSize = LevelManager::Instance ? static_cast<int>(LevelManager::Instance->listLevel.size()) : 0;
    if (levelNumber > catalogueSize) {
        tutorials->gameObject().setActive(false);
        return;
    }
    eng::Transform* hand = tutorials->childCount() > 0 ? &tutorials->child(0) : nullptr;
    eng::Transform* line = tutorials->childCount() > 1 ? &tutorials->child(1) : nullptr;
    float duration = 0;
    if (!hand || !line || hand->childCount() == 0 || !ParseSeconds(hand->gameObject().name(), duration)) {
        eng::Log::warning("game", "level \"" + copy.gameObject().name() +
                                      "\": \"Tutorials\" needs a hand named with its seconds, with route "
                                      "points, and a trail; the tutorial is left out");
        tutorials->gameObject().setActive(false);
        return;
    }
    mTutorialHand = hand;
    mTutorialLine = line;
    mTutorialRenderer = hand->gameObject().getComponent<eng::Renderer>();
    mTutorialMaterial.reset();
    if (line->childCount() > 0)
        if (auto* first = line->child(0).gameObject().getComponent<eng::Renderer>()) {
            // Pieces of the trail drawn with one material keep sharing one, so the pulse reaches them all.
            const std::shared_ptr<eng::Material> authored = first->sharedMaterial();
            // The authored material is fetched before this call, because the loop below needs it
            // to recognise the pieces that shared it.
            mTutorialMaterial = first->material();
            for (eng::Renderer* piece : line->gameObject().getComponentsInChildren<eng::Renderer>(true))
                if (piece != first && piece->sharedMaterial() == authored) piece->setMaterial(mTutorialMaterial);
        }
    mTutorialDuration = duration;
    mTutorialRoute.clear();
    // The route starts at the hand itself, so three children make four points. World positions are
    // stored now because the points are children of the hand and would move along with it.
    mTutorialRoute.push_back(hand->position());
    for (eng::Transform* point : hand->children()) mTutorialRoute.push_back(point->position());
    if (buttonHelp) buttonHelp->gameObject().setActive(false);
}

// Does nothing without a theme or a placed level. A missing "Land" only costs the ground its
// theme; the portals and the background still get theirs.
void GameManager::ApplyTheme(int themeNumber) {
    if (!theme || !currentPack) return;
    if (eng::Transform* land = currentPack->transform().find("Land")) theme->SetMeshLand(land->gameObject(), themeNumber);
    else eng::Log::warning("game", "level \"" + currentPack->gameObject().name() + "\" has no \"Land\" child");
    theme->SetPortalColor(currentPack->transform(), themeNumber);
    theme->SetBGTheme(themeNumber);
}
