#pragma once

#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

// A window's control found as a user finds it: by its object name. Throws, failing the test, when the
// window holds no control of that name and type.
template <class T> T* findControl(const QObject& window, const char* name) {
    T* control = window.findChild<T*>(QLatin1String(name));
    if (!control)
        throw std::runtime_error(std::string("no control named ") + name + " of the expected type");
    return control;
}
