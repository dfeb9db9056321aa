// Ref<T>: a reference to a game object, transform or component that cannot dangle.
//
// Objects and components are owned by shared pointers inside the world; a Ref holds a
// weak pointer, so once the engine destroys the target (at the end of the frame in
// which Destroy was asked) every Ref to it tests as empty. Raw pointers obtained from
// a Ref are valid until the end of the current frame.
#pragma once

#include <memory>

namespace eng {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const std::shared_ptr<T>& p) : mPtr(p) {}
    Ref(const std::weak_ptr<T>& p) : mPtr(p) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : mPtr(other.weak()) {}
    // Any live engine object (Transform, GameObject, Component) converts through its own ref().
    template <class U, class = decltype(std::declval<U*>()->template refAs<T>())>
    Ref(U* raw) : mPtr(raw ? raw->template refAs<T>().weak() : std::weak_ptr<T>()) {}
    template <class U, class = decltype(std::declval<U*>()->template refAs<T>())>
    Ref(U& raw) : mPtr(raw.template refAs<T>().weak()) {}

    T* get() const {
        auto s = mPtr.lock();
        return s ? s.get() : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return !mPtr.expired(); }
    bool alive() const { return !mPtr.expired(); }
    void reset() { mPtr.reset(); }

    const std::weak_ptr<T>& weak() const { return mPtr; }

    template <class U>
    bool operator==(const Ref<U>& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return !alive(); }

private:
    std::weak_ptr<T> mPtr;
};

template <class To, class From>
Ref<To> refCast(const Ref<From>& r) {
    auto s = r.weak().lock();
    return Ref<To>(std::dynamic_pointer_cast<To>(s));
}

} // namespace eng
