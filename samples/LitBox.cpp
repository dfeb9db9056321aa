// A lit box spinning in front of the camera: a camera, a key light, a mesh renderer
// and a component that turns it. The smallest scene the renderer draws.
#include "SampleMain.h"

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"

namespace {
class Spin : public eng::Component {
public:
    float degreesPerSecond = 45;
    void update() override { transform().rotateLocal(eng::Vec3(0, degreesPerSecond * world()->time().deltaTime(), 0)); }
};
} // namespace

int main(int argc, char** argv) {
    return sample::run(argc, argv, [](eng::World& world) {
        eng::GameObject& cam = world.createObject("Main Camera");
        cam.setTag("MainCamera");
        cam.transform().setPosition(eng::Vec3(0, 1.5f, -8));
        cam.transform().setEulerAngles(eng::Vec3(10, 0, 0));
        cam.addComponent<eng::Camera>();

        eng::GameObject& light = world.createObject("Light");
        light.transform().setEulerAngles(eng::Vec3(40, 30, 0)); // from the upper left, into the screen
        light.addComponent<eng::Light>();

        eng::GameObject& box = world.createObject("Box");
        box.transform().setEulerAngles(eng::Vec3(0, 30, 0));
        auto& r = box.addComponent<eng::MeshRenderer>();
        r.size = eng::Vec3(2);
        r.material()->setColor(eng::Color(0.95f, 0.45f, 0.2f));
        box.addComponent<Spin>();

        eng::GameObject& ground = world.createObject("Land");
        ground.transform().setPosition(eng::Vec3(0, -1, 0));
        auto& g = ground.addComponent<eng::MeshRenderer>();
        g.mesh = "extruded";
        g.outline = {{-4, -1.5f}, {4, -1.5f}, {4, 0}, {1, 0}, {0, -0.5f}, {-1, 0}, {-4, 0}};
        g.depth = 2;
        g.material()->setColor(eng::Color(0.45f, 0.75f, 0.35f));
    });
}
