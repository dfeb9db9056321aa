/*
 * Turns the pointer into road segments or throttle, one step per frame. A held frame goes to
 * OnPointerDown(), which settles the role of a new press, collects samples from the ray hits and
 * hands them to PlaceSegments(); a free frame goes to OnPointerUp(), which stops the motor and
 * forgets the pad. mStartTouch means the next held frame begins a press, and a set mDrawArea means
 * a stroke is in progress. awake() zeroes mAreaNotDrawn, so SetTotalDrawArea() has to come after
 * it.
 */
#include "drawing/DrawPhysycs.h"

#include "drawing/PointerRay.h"
#include "game/GameManager.h"
#include "vehicle/Motor.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/StrokeRenderer.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Text.h"

#include <algorithm>

DrawPhysycs* DrawPhysycs::Instance = nullptr;

namespace {

const std::string DRAW_AREA_TAG = "DrawArea";
const std::string DRAW_SCREEN_TAG = "DrawScreen";
const std::string LINE_PREFAB = "LineSegment";

} // namespace

void DrawPhysycs::awake() {
    Instance = this;
    mStartTouch = true;
    mAreaNotDrawn = 0;
    mDrawnArea.clear();
    if (eng::Camera* main = eng::Camera::main(*world())) mCamera = main;
    mLinePrefab = eng::Resources::loadPrefab("Prefabs/" + LINE_PREFAB);
    if (!mLinePrefab)
        eng::Log::warning("drawing", "no line segment template \"Prefabs/" + LINE_PREFAB + "\": strokes place nothing");
}

void DrawPhysycs::start() {
    const std::string& name = gameObject().name();
    if (!parDrawed) eng::Log::warning("drawing", name + ": no parDrawed object; strokes place nothing");
    if (!tutorText) eng::Log::warning("drawing", name + ": no tutorText object; no hint is shown");
    if (!mCamera) eng::Log::warning("drawing", name + ": no main camera yet; the finger is read once one exists");
    if (parDrawed) {
        mRoad = parDrawed->getComponent<eng::StrokeRenderer>();
        if (!mRoad) mRoad = &parDrawed->addComponent<eng::StrokeRenderer>();
    }
}

void DrawPhysycs::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

void DrawPhysycs::update() {
    if (world()->input().pointerHeld()) OnPointerDown();
    else OnPointerUp();
}

bool DrawPhysycs::HasLine() const {
    return parDrawed && parDrawed->transform().childCount() > 0;
}

void DrawPhysycs::SetTotalDrawArea(int total) {
    mAreaNotDrawn = total;
}

void DrawPhysycs::ShowTutorText() {
    if (tutorText) tutorText->setActive(true);
}

void DrawPhysycs::HideTutorText() {
    if (tutorText) tutorText->setActive(false);
}

void DrawPhysycs::OnPointerUp() {
    if (Motor::Instance) Motor::Instance->StopRun();
    // The motor is stopped on each free frame, but what follows runs once per press.
    if (mStartTouch) return;
    mStartTouch = true;
    const bool hint = HintAllowed();
    if (hint) ShowTutorText();
    // Only a press that drew gets the hold hint, so the pad must still be set here.
    if (mDrawArea && hint) PulseHoldText();
    mDrawArea.reset();
}

void DrawPhysycs::OnPointerDown() {
    // The role is settled before StartStroke() can zero mAreaNotDrawn; otherwise the first press
    // on a level could already drive. It then holds until release, so a driving press that slides
    // onto a pad drives and draws at once.
    if (mStartTouch) BeginPress(CastPointer());
    if (mControllingMotor && Motor::Instance) Motor::Instance->Run();

    // Runs for driving presses too: a finger that slides onto a pad starts drawing there.
    const std::vector<PointerHit> hits = CastPointer();
    std::vector<eng::Vec3> samples;
    if (!mDrawArea) StartStroke(hits, samples);
    else ContinueStroke(hits, samples);
    PlaceSegments(samples);
    // Comes after the new segments are placed, so the fans are checked against the road as it now
    // stands.
    if (!samples.empty() && GameManager::Instance) GameManager::Instance->CheckFanObstruction();
}

void DrawPhysycs::BeginPress(const std::vector<PointerHit>& hits) {
    if (mAreaNotDrawn >= 1) {
        mControllingMotor = false;
    } else {
        mControllingMotor = std::none_of(hits.begin(), hits.end(),
                                         [](const PointerHit& h) { return h.tag == DRAW_AREA_TAG; });
        if (mControllingMotor) HideTutorText();
    }
    mStartTouch = false;
}

// With several pads under the finger the last one reported wins.
void DrawPhysycs::StartStroke(const std::vector<PointerHit>& hits, std::vector<eng::Vec3>& samples) {
    for (const PointerHit& hit : hits) {
        if (hit.tag != DRAW_AREA_TAG) continue;
        mDrawArea = hit.transform;
        if (!WasDrawn(*hit.transform)) {
            mDrawnArea.emplace_back(hit.transform);
            // One pad is enough to allow driving: a total of 3 drops straight to 0, not to 2.
            mAreaNotDrawn = 0;
        }
        mLineEnd = hit.point;
        samples.push_back(hit.point);
        // The next segment placed opens a new line instead of joining the end of the previous
        // stroke.
        mRoadBreak = true;
    }
}

// Samples stay exactly LINE_GAP apart; the remainder waits for a later frame.
void DrawPhysycs::ContinueStroke(const std::vector<PointerHit>& hits, std::vector<eng::Vec3>& samples) {
    // The stroke follows the draw screen, not the pad, so it survives a finger that leaves the pad
    // and comes back.
    auto screen = std::find_if(hits.begin(), hits.end(), [](const PointerHit& h) { return h.tag == DRAW_SCREEN_TAG; });
    if (screen == hits.end()) return;
    const eng::Vec3 target = screen->point;
    const eng::Vec3 toTarget = target - mLineEnd;
    // With the target 0.5 away, samples fall at 0.2 and 0.4 and the last 0.1 is left over.
    // Returning here also keeps a zero vector out of normalize.
    if (glm::dot(toTarget, toTarget) < LINE_GAP_SQR) return;
    const eng::Vec3 direction = glm::normalize(toTarget);
    do {
        mLineEnd += direction * LINE_GAP;
        samples.push_back(mLineEnd);
    } while (glm::dot(target - mLineEnd, target - mLineEnd) >= LINE_GAP_SQR);
}

// Depth along the pad's normal is dropped: the road lies in the pad's plane, inside its
// width and no higher or lower than its edges.
void DrawPhysycs::PlaceSegments(const std::vector<eng::Vec3>& samples) {
    eng::Transform* area = mDrawArea.get();
    if (!area) return;
    const eng::Quat rotation = area->rotation();
    const eng::Quat inverse = glm::inverse(rotation);
    const eng::Vec3 centre = area->position();
    const float halfWidth = 0.5f * area->localScale().x;
    const float halfHeight = 0.5f * area->localScale().y;
    const eng::Vec3 facing = rotation * eng::Vec3(0, 0, -1);
    for (const eng::Vec3& p : samples) {
        // Only position and rotation are undone, not scale, so local is in world units and is
        // compared with half the pad's size. On a 4 by 2 pad, (1.5, 1.4) is pulled down to (1.5,
        // 1), while (2.3, 0) is dropped.
        const eng::Vec3 local = inverse * (p - centre);
        if (local.x < -halfWidth || local.x > halfWidth) {
            mRoadBreak = true; // the road resumes apart where the stroke comes back
            continue;
        }
        const float y = eng::math::clamp(local.y, -halfHeight, halfHeight);
        PlaceSegment(rotation * eng::Vec3(local.x, y, 0) + centre, facing);
    }
}

void DrawPhysycs::PlaceSegment(const eng::Vec3& worldPosition, const eng::Vec3& facing) {
    // Past the cap this returns before the line gets its point, so the picture does not run on
    // where no segment lies.
    if (!mLinePrefab || !parDrawed || parDrawed->transform().childCount() >= MAX_SEGMENTS) return;
    eng::GameObject& segment = world()->instantiate(*mLinePrefab, &parDrawed->transform(), true);
    segment.transform().setPosition(worldPosition);
    if (eng::StrokeRenderer* road = mRoad.get()) {
        if (mRoadBreak) road->beginStroke();
        road->addPoint(worldPosition, facing);
        mRoadBreak = false;
    }
}

// Only a finished run or a rider that has won or gone ragdoll blocks the hint; a missing game
// controller or motor does not.
bool DrawPhysycs::HintAllowed() const {
    const GameManager* game = GameManager::Instance;
    if (game && (game->state == GameState::WIN || game->state == GameState::LOSE)) return false;
    const Motor* motor = Motor::Instance;
    return !motor || (!motor->isRagdoll && !motor->isWin);
}

bool DrawPhysycs::WasDrawn(const eng::Transform& area) const {
    const auto same = [&](const eng::Ref<eng::Transform>& t) { return t.get() == &area; };
    return std::any_of(mDrawnArea.begin(), mDrawnArea.end(), same);
}

std::vector<PointerHit> DrawPhysycs::CastPointer() {
    // The camera may appear after awake(), so it is looked for again until one is found. Without
    // one there are no hits and nothing is drawn.
    if (!mCamera)
        if (eng::Camera* main = eng::Camera::main(*world())) mCamera = main;
    if (!mCamera) return {};
    return PointerRay::CastAll(*world(), *mCamera, world()->input().pointerPosition());
}

void DrawPhysycs::PulseHoldText() {
    if (!tutorText) return;
    if (auto* text = tutorText->getComponent<eng::Text>()) text->setText(HOLD_TEXT);
    eng::Transform& t = tutorText->transform();
    // An older pulse would go on writing the scale, and a new one begun at a half-grown size would
    // swing over the wrong range, so the scale goes back to 1 first.
    eng::Tween::killTweensOf(t);
    t.setLocalScale(eng::Vec3(1));
    eng::Tween::scale(t, eng::Vec3(1.1f), 0.5f).setLoops(-1, eng::LoopType::Yoyo);
}
