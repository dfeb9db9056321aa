/*
 * Connects scene buttons to GameManager methods through a fixed table of names and member
 * pointers. awake() resolves the name once, and the click listener then calls the method on
 * whichever GameManager is current.
 */
#include "game/GameButton.h"

#include "game/GameManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"

#include <utility>

namespace {
// A scene can reach only the handlers listed here, and its text has to match a key exactly, case
// included.
constexpr std::pair<const char*, GameButton::Handler> HANDLERS[] = {
    {"OnClickTitlePlay", &GameManager::OnClickTitlePlay},
    {"OnClickGameRestart", &GameManager::OnClickGameRestart},
    {"OnClickResultRestart", &GameManager::OnClickResultRestart},
    {"OnClickResultRestartHelp", &GameManager::OnClickResultRestartHelp},
    {"OnClickNextLevel", &GameManager::OnClickNextLevel},
    {"OnClickGameHelp", &GameManager::OnClickGameHelp},
    {"OnClickHelpOK", &GameManager::OnClickHelpOK},
    {"OnClickGDPRAccept", &GameManager::OnClickGDPRAccept},
    {"OnClickGDPRLink", &GameManager::OnClickGDPRLink},
    {"OnClickCheatNext", &GameManager::OnClickCheatNext},
    {"OnClickCheatPrev", &GameManager::OnClickCheatPrev},
    {"OnClickCheatBackground", &GameManager::OnClickCheatBackground},
};
} // namespace

GameButton::Handler GameButton::Find(const std::string& name) {
    for (const auto& [key, handler] : HANDLERS)
        if (name == key) return handler;
    return nullptr;
}

void GameButton::awake() {
    eng::Button* button = gameObject().getComponent<eng::Button>();
    Handler handler = Find(onClick);
    // Either fault leaves the button without this action and logs a warning; loading goes on.
    if (!button || !handler) {
        eng::Log::warning("game", "button \"" + gameObject().name() + "\": " +
                                      (!button ? "has no Button widget" : "no handler named \"" + onClick + "\""));
        return;
    }
    // Captures the handler by value and not this component. A click while no controller exists
    // does nothing.
    button->addClickListener([handler] {
        if (GameManager::Instance) (GameManager::Instance->*handler)();
    });
}
