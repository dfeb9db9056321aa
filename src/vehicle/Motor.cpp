/*
 * Holds the state shared between vehicles: the current instance, the drive force and the cached
 * skin template.
 */
#include "vehicle/Motor.h"

#include "engine/core/GameObject.h"
#include "engine/json/Json.h"
#include "engine/render/Shader.h"

Motor* Motor::Instance = nullptr;
float Motor::motorForce = 9000.0f;
std::shared_ptr<eng::Shader> Motor::sClipShader;
std::shared_ptr<eng::GameObject> Motor::sMotorPrefab;
int Motor::sMotorSkinId = -1;

void Motor::awake() { Instance = this; }

void Motor::onDestroy() {
    // A newer vehicle may have registered itself in awake already; its pointer must survive this
    // one's destruction.
    if (Instance == this) Instance = nullptr;
}

void Motor::UpdateSpeed(const std::string& text) {
    // Text that does not parse leaves the force as it was.
    if (auto value = eng::json::parseFloat(text)) motorForce = *value;
}

void Motor::onClickCheatWin() {
    if (sensorWinFar) sensorWinFar->setActive(false);
}
