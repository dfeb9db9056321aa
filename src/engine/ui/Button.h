// Button: calls its click listeners when a press that began on it is released on it.
// Depends on Selectable.
#pragma once

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace eng {

class Button : public Selectable {
public:
    UiEvent<> onClickEvent;
    void addClickListener(UiEvent<>::Listener l) { onClickEvent.addListener(std::move(l)); }
    void onClick() override { onClickEvent.invoke(); }
};

} // namespace eng
