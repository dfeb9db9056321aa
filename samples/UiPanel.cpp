// An interface panel with a button and a text, drawn over the scene. Clicking the
// button counts the clicks in the text; a press on it never reaches the game.
#include "SampleMain.h"

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace {
// Makes the object under its parent and gives it a RectTransform before the caller adds an Image,
// Text or Button, so everything on the panel is placed and sized the same way. Because positions
// are relative to the parent, moving the panel carries its title, face and button along.
eng::GameObject& widget(eng::World& world, const std::string& name, eng::Transform& parent, eng::Vec2 at,
                        eng::Vec2 size) {
    eng::GameObject& g = world.createObject(name, &parent);
    auto& rt = g.addComponent<eng::RectTransform>();
    rt.anchoredPosition = at; // from the parent's centre
    rt.sizeDelta = size;
    return g;
}
} // namespace

int main(int argc, char** argv) {
    return sample::run(argc, argv, [](eng::World& world) {
        eng::GameObject& cam = world.createObject("Main Camera");
        cam.setTag("MainCamera");
        cam.transform().setPosition(eng::Vec3(0, 0, -10));
        cam.addComponent<eng::Camera>().backgroundColor = eng::Color(0.55f, 0.75f, 0.95f);

        eng::GameObject& canvas = world.createObject("Canvas");
        canvas.addComponent<eng::RectTransform>();
        canvas.addComponent<eng::Canvas>();

        // The children below are laid out against this height of 560, which is 280 each way from
        // the centre. Taken about their own centres, the title spans 110 to 230, the face -40 to
        // 80 and the button -225 to -115, so the rows neither overlap nor leave the panel.
        eng::GameObject& panel = widget(world, "Panel", canvas.transform(), {0, 0}, {440, 560});
        auto& panelImage = panel.addComponent<eng::Image>();
        panelImage.sprite = eng::Sprite::named("panel");

        eng::GameObject& title = widget(world, "Title", panel.transform(), {0, 170}, {400, 120});
        auto& text = title.addComponent<eng::Text>();
        text.text = "Padride\nTap the button";
        text.fontSize = 44;
        text.color = eng::Color(0.15f, 0.15f, 0.2f);

        eng::GameObject& face = widget(world, "Face", panel.transform(), {0, 20}, {120, 120});
        face.addComponent<eng::Image>().sprite = eng::Sprite::named("face_happy");

        eng::GameObject& button = widget(world, "ButtonPlay", panel.transform(), {0, -170}, {300, 110});
        auto& buttonImage = button.addComponent<eng::Image>();
        buttonImage.sprite = eng::Sprite::named("button");
        buttonImage.color = eng::Color(0.2f, 0.72f, 0.3f);
        eng::GameObject& label = widget(world, "Label", button.transform(), {0, 0}, {300, 110});
        auto& labelText = label.addComponent<eng::Text>();
        labelText.text = "PLAY";
        labelText.fontSize = 48;
        auto& b = button.addComponent<eng::Button>();
        // The count lives on the heap because this setup function returns before the run loop
        // starts; a local int captured by reference would be gone by the first click. The listener
        // shares ownership and keeps it alive.
        auto clicks = std::make_shared<int>(0);
        eng::Text* status = &text;
        // The increment comes before the conversion, so the first click shows "Clicked 1x".
        // Assigning replaces both lines of the title. The plain pointer requires the title's Text
        // to outlive this listener.
        b.addClickListener([clicks, status] { status->text = "Clicked " + std::to_string(++*clicks) + "x"; });
    });
}
