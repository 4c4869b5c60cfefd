#pragma once

#include <QString>

#include <stdexcept>

namespace platform {

// Base of the errors this program raises; carries the text shown to the operator.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

// A failure reported by the database or by the data-access layer.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// The link to the database broke (the server went away, the network failed): nothing the database
// judged. Whatever was being written was not stored and may be tried again.
class EConnectionLost : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// Answers the message of any exception as text.
inline QString errorMessage(const std::exception& e) {
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromStdString(e.what());
}

} // namespace platform
