/*
 * Multiplies colour by state tint per channel, so a zero in either gives zero.
 */
#include "engine/ui/Graphic.h"

namespace eng {

Color Graphic::drawnColor() const {
    return Color(color.r * mStateTint.r, color.g * mStateTint.g, color.b * mStateTint.b, color.a * mStateTint.a);
}

} // namespace eng
