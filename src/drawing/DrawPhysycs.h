// DrawPhysycs: the drawing controller. One finger does two jobs: a press that starts on
// a pad area draws the road there (a segment every LINE_GAP along the stroke, laid in
// the pad's plane); a press that starts off the pads drives the vehicle while it is
// held, once some pad has been drawn on. Between presses it shows the hint text.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {
class Camera;
class StrokeRenderer;
} // namespace eng
struct PointerHit;

class DrawPhysycs : public eng::Component {
public:
    static constexpr float LINE_GAP = 0.2f;
    static constexpr float LINE_GAP_SQR = 0.04f;
    // A road longer than any level needs; beyond it scribbles stop costing physics bodies.
    static constexpr size_t MAX_SEGMENTS = 1500;
    static constexpr const char* HOLD_TEXT = "hold anywhere to move\nand release to stop";

    static DrawPhysycs* Instance;

    eng::Ref<eng::GameObject> tutorText; // the hint text; its transform pulses
    eng::Ref<eng::GameObject> parDrawed; // the drawn road is exactly its children

    eng::Ref<eng::Camera> mCamera;
    std::shared_ptr<eng::GameObject> mLinePrefab;
    eng::Ref<eng::Transform> mDrawArea;
    std::vector<eng::Ref<eng::Transform>> mDrawnArea;
    int mAreaNotDrawn = 0;
    bool mStartTouch = true;
    bool mControllingMotor = false;
    eng::Vec3 mLineEnd{0};
    // The road's picture: one smooth line per stroke over the segments (on parDrawed).
    eng::Ref<eng::StrokeRenderer> mRoad;
    bool mRoadBreak = true; // the next segment starts a new line

    void awake() override;
    void start() override;
    void onDestroy() override;
    void update() override;

    bool HasLine() const;
    void SetTotalDrawArea(int total);
    void ShowTutorText();
    void HideTutorText();

private:
    void OnPointerUp();
    void OnPointerDown();
    void BeginPress(const std::vector<PointerHit>& hits);
    void StartStroke(const std::vector<PointerHit>& hits, std::vector<eng::Vec3>& samples);
    void ContinueStroke(const std::vector<PointerHit>& hits, std::vector<eng::Vec3>& samples);
    void PlaceSegments(const std::vector<eng::Vec3>& samples);
    void PlaceSegment(const eng::Vec3& worldPosition, const eng::Vec3& facing);
    void PulseHoldText();
    bool HintAllowed() const;
    bool WasDrawn(const eng::Transform& area) const;
    std::vector<PointerHit> CastPointer();
};
