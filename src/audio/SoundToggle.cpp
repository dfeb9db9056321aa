/*
 * Keeps a switch on screen and a master volume in step. start() first copies the volume into the
 * toggle and only then listens, so showing the state neither changes a volume nor makes a click.
 */
#include "audio/SoundToggle.h"

#include "audio/SoundEffectsHelper.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Toggle.h"

void SoundToggle::start() {
    auto* toggle = gameObject().getComponent<eng::Toggle>();
    if (!toggle || (kind != "bgm" && kind != "sfx")) {
        eng::Log::warning("audio", "SoundToggle on \"" + gameObject().name() + "\": needs a Toggle and kind \"bgm\" or \"sfx\"");
        return;
    }
    if (SoundEffectsHelper* sound = SoundEffectsHelper::Instance)
        toggle->setIsOnWithoutNotify((kind == "bgm" ? sound->bgmVol : sound->sfxVol) > 0);
    toggle->onValueChanged.addListener([self = refAs<SoundToggle>()](bool isOn) {
        if (self) self->Apply(isOn);
    });
}

void SoundToggle::Apply(bool isOn) {
    SoundEffectsHelper* sound = SoundEffectsHelper::Instance;
    if (!sound) return;
    // start() adds the listener only for "bgm" or "sfx", so the other case means effects.
    if (kind == "bgm") sound->ToggleBgm(isOn);
    else sound->ToggleSfx(isOn);
    sound->MakeButtonSound(); // silent when effects were just switched off
}
