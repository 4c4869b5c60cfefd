#pragma once

#include <QString>

namespace platform {

// Leading and trailing characters of code 32 or less removed.
inline QString Trim(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace platform

namespace platform {

// The code of a choice-list item "PR - PRODUTO": the text before the first "-", trimmed ("PR");
// the empty text for an empty item.
inline QString ComboItemCode(const QString& item) {
    return Trim(item.section(u'-', 0, 0));
}

} // namespace platform
