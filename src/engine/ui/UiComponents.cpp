/*
 * Describes the interface components to the ComponentRegistry, each type under a name and its
 * fields as pairs of a name and a pointer to member. Fields inherited from Graphic or Selectable
 * pass through base() first, and those that Button and Toggle share are added by one helper.
 */
#include "engine/ui/UiComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

namespace eng {
namespace {
// A pointer to an inherited member has the type of the class that declares it:
// &Selectable::interactable is a bool Selectable::*, even when it is meant for Button. The cast
// makes it a bool Button::*, which needs T to derive from B. V and B are deduced from the
// argument, so callers name only T.
template <class T, class V, class B>
V T::*base(V B::*m) {
    return static_cast<V T::*>(m);
}

// T comes from the builder and must derive from Selectable, or the casts do not compile. The
// builder is taken by reference, so the caller can go on adding fields to it.
template <class T>
void selectableFields(ComponentRegistry::Builder<T>& b) {
    b.field("interactable", base<T>(&Selectable::interactable))
        .field("targetGraphic", base<T>(&Selectable::targetGraphic))
        .field("normalColor", base<T>(&Selectable::normalColor))
        .field("pressedColor", base<T>(&Selectable::pressedColor))
        .field("disabledColor", base<T>(&Selectable::disabledColor));
}
} // namespace

void registerUiComponents() {
    auto& reg = ComponentRegistry::instance();
    reg.add<Canvas>("Canvas")
        .field("worldCamera", &Canvas::worldCamera)
        .field("referenceResolution", &Canvas::referenceResolution)
        .field("sortingOrder", &Canvas::sortingOrder)
        .field("planeDistance", &Canvas::planeDistance)
        .field("ignoreBottomInset", &Canvas::ignoreBottomInset);
    reg.add<RectTransform>("RectTransform")
        .field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("anchoredPosition", &RectTransform::anchoredPosition)
        .field("sizeDelta", &RectTransform::sizeDelta);
    reg.add<Image>("Image")
        .field("color", base<Image>(&Graphic::color))
        .field("raycastTarget", base<Image>(&Graphic::raycastTarget))
        .field("sprite", &Image::sprite)
        .field("type", &Image::type)
        .field("preserveAspect", &Image::preserveAspect);
    reg.add<Text>("Text")
        .field("color", base<Text>(&Graphic::color))
        .field("raycastTarget", base<Text>(&Graphic::raycastTarget))
        .field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("alignment", &Text::alignment)
        .field("wrap", &Text::wrap)
        .field("bold", &Text::bold)
        .field("lineSpacing", &Text::lineSpacing);
    // Kept in a variable because selectableFields() takes a non-const reference, which cannot bind
    // to a temporary.
    auto button = reg.add<Button>("Button");
    selectableFields(button);
    auto toggle = reg.add<Toggle>("Toggle");
    selectableFields(toggle);
    // The flag is registered as "isOn" although the member is called on, so the two names have to
    // be kept apart when either is changed.
    toggle.field("isOn", &Toggle::on).field("group", &Toggle::group).field("graphic", &Toggle::graphic);
    reg.add<ToggleGroup>("ToggleGroup").field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
}

} // namespace eng
