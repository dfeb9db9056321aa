// The controller's few touches of interface widgets and of the drawing controller.
#include "game/GameManager.h"

#include "drawing/DrawPhysycs.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

void GameManager::SetActive(const eng::Ref<eng::GameObject>& object, bool active) {
    if (object) object->setActive(active);
}

bool GameManager::IsActive(const eng::Ref<eng::GameObject>& object) {
    return object && object->activeInHierarchy();
}

void GameManager::SetDrawingEnabled(bool enabled) {
    if (DrawPhysycs::Instance) DrawPhysycs::Instance->setEnabled(enabled);
}

// A caption may sit on the object or on a child of it (a button's label).
void GameManager::SetText(eng::GameObject* widget, const std::string& text) {
    if (!widget) return;
    if (auto* label = widget->getComponentInChildren<eng::Text>(true)) label->setText(text);
}

void GameManager::SetImageColor(eng::GameObject* widget, const eng::Color& color) {
    if (!widget) return;
    if (auto* image = widget->getComponent<eng::Image>()) image->setColor(color);
}

void GameManager::SetImageEnabled(eng::GameObject* widget, bool enabled) {
    if (!widget) return;
    if (auto* image = widget->getComponent<eng::Image>()) image->setEnabled(enabled);
}

void GameManager::AddClickListener(eng::GameObject* widget, std::function<void()> listener) {
    if (!widget) return;
    if (auto* button = widget->getComponent<eng::Button>()) button->addClickListener(std::move(listener));
}
