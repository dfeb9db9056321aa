// The controller's few touches of interface widgets and of the drawing controller,
// kept in one place while the ui module's widgets are being finished.
#include "game/GameManager.h"

#include "drawing/DrawPhysycs.h"

#include "engine/core/GameObject.h"

void GameManager::SetActive(const eng::Ref<eng::GameObject>& object, bool active) {
    if (object) object->setActive(active);
}

bool GameManager::IsActive(const eng::Ref<eng::GameObject>& object) {
    return object && object->activeInHierarchy();
}

void GameManager::SetDrawingEnabled(bool enabled) {
    if (DrawPhysycs::Instance) DrawPhysycs::Instance->setEnabled(enabled);
}

// Switched over to the ui module's Text, Image and Button when they land.
void GameManager::SetText(eng::GameObject*, const std::string&) {}
void GameManager::SetImageColor(eng::GameObject*, const eng::Color&) {}
void GameManager::SetImageEnabled(eng::GameObject*, bool) {}
void GameManager::AddClickListener(eng::GameObject*, std::function<void()>) {}
