#include "platform/system/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace platform::system {

namespace {

const QString rootName = QStringLiteral("HKEY_CURRENT_USER");

struct RegValue {
    QString name;
    bool isInteger = true;
    qint32 integer = 0;
    QString text;
};

struct RegKey {
    QString path;
    std::vector<RegValue> values;

    RegValue* find(const QString& name) {
        for (RegValue& v : values)
            if (v.name.compare(name, Qt::CaseInsensitive) == 0)
                return &v;
        return nullptr;
    }
};

struct Store {
    std::vector<RegKey> keys;

    RegKey* find(const QString& path) {
        for (RegKey& k : keys)
            if (k.path.compare(path, Qt::CaseInsensitive) == 0)
                return &k;
        return nullptr;
    }
    // A key exists when it was created or when a key below it was (as its parents are created with it).
    bool exists(const QString& path) const {
        if (path.isEmpty())
            return true;
        for (const RegKey& k : keys)
            if (k.path.compare(path, Qt::CaseInsensitive) == 0 || k.path.startsWith(path + u'\\', Qt::CaseInsensitive))
                return true;
        return false;
    }
};

// Drops empty parts and the leading separator: "\a\\b\" becomes "a\b".
QString normalise(const QString& path) {
    return path.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
}

QString quote(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'\\' || c == u'"') {
            out += u'\\';
            out += c;
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else {
            out += c;
        }
    }
    return out + u'"';
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote.
std::optional<QString> unquote(const QString& line, qsizetype& pos) {
    if (pos >= line.size() || line[pos] != u'"')
        return std::nullopt;
    QString out;
    for (++pos; pos < line.size(); ++pos) {
        QChar c = line[pos];
        if (c == u'"') {
            ++pos;
            return out;
        }
        if (c == u'\\' && pos + 1 < line.size()) {
            QChar e = line[++pos];
            out += e == u'n' ? QChar(u'\n') : e == u'r' ? QChar(u'\r') : e;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

std::optional<RegValue> parseValue(const QString& line) {
    qsizetype pos = 0;
    auto name = unquote(line, pos);
    if (!name || pos >= line.size() || line[pos] != u'=')
        return std::nullopt;
    ++pos;
    RegValue v;
    v.name = *name;
    const QString rest = line.mid(pos);
    if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const QString digits = rest.mid(6);
        const uint bits = digits.size() <= 8 ? digits.toUInt(&ok, 16) : 0;
        if (!ok)
            return std::nullopt;
        v.integer = qint32(bits);
        return v;
    }
    auto text = unquote(line, pos);
    if (!text || pos != line.size())
        return std::nullopt;
    v.isInteger = false;
    v.text = *text;
    return v;
}

// The store as the file holds it; nothing when the file exists but cannot be read. Lines that are not
// understood, and keys under other roots, are passed over.
std::optional<Store> loadStore() {
    Store store;
    QFile file(registryFilePath());
    if (!file.exists())
        return store;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    RegKey* current = nullptr;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString full = line.mid(1, line.size() - 2);
            current = nullptr;
            if (full.compare(rootName, Qt::CaseInsensitive) != 0 &&
                !full.startsWith(rootName + u'\\', Qt::CaseInsensitive))
                continue;
            const QString path = normalise(full.mid(rootName.size()));
            current = store.find(path);
            if (!current) {
                store.keys.push_back({path, {}});
                current = &store.keys.back();
            }
            continue;
        }
        if (!current)
            continue;
        if (auto value = parseValue(line)) {
            if (RegValue* existing = current->find(value->name))
                *existing = *value;
            else
                current->values.push_back(*value);
        }
    }
    return store;
}

void saveStore(const Store& store) {
    const QString path = registryFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw ERegistryException(QStringLiteral("Failed to create the folder of %1").arg(path));
    QString out = QStringLiteral("; Registry values of the current user\n");
    for (const RegKey& key : store.keys) {
        out += QStringLiteral("\n[") + rootName + (key.path.isEmpty() ? QString() : u'\\' + key.path) +
               QStringLiteral("]\n");
        for (const RegValue& v : key.values) {
            out += quote(v.name) + u'=';
            if (v.isInteger)
                out += QStringLiteral("dword:%1").arg(quint32(v.integer), 8, 16, QLatin1Char('0'));
            else
                out += quote(v.text);
            out += u'\n';
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out.toUtf8()) < 0 || !file.commit())
        throw ERegistryException(QStringLiteral("Failed to write %1: %2").arg(path, file.errorString()));
}

Store loadOrThrow() {
    auto store = loadStore();
    if (!store)
        throw ERegistryException(QStringLiteral("Failed to read %1").arg(registryFilePath()));
    return std::move(*store);
}

} // namespace

QString registryFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/pixadro/registry.ini");
}

QString TRegistry::resolve(const QString& key) const {
    if (key.startsWith(u'\\') || !m_open)
        return normalise(key);
    return normalise(m_current + u'\\' + key);
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    const QString path = resolve(key);
    auto store = loadStore();
    if (!store)
        return false;
    if (!store->exists(path)) {
        if (!canCreate)
            return false;
        store->keys.push_back({path, {}});
        try {
            saveStore(*store);
        } catch (const ERegistryException&) {
            return false;
        }
    }
    m_open = true;
    m_current = path;
    return true;
}

void TRegistry::CloseKey() {
    m_open = false;
    m_current.clear();
}

bool TRegistry::KeyExists(const QString& key) const {
    auto store = loadStore();
    return store && store->exists(resolve(key));
}

bool TRegistry::ValueExists(const QString& name) const {
    if (!m_open)
        return false;
    auto store = loadStore();
    if (!store)
        return false;
    RegKey* key = store->find(m_current);
    return key && key->find(name);
}

namespace {

// Changes one value of a key and writes the store back; the key is created again if it went missing.
template <class Change> void changeValue(bool open, const QString& path, const QString& name, Change change) {
    if (!open)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1': no key is open").arg(name));
    Store store = loadOrThrow();
    RegKey* key = store.find(path);
    if (!key) {
        store.keys.push_back({path, {}});
        key = &store.keys.back();
    }
    RegValue* value = key->find(name);
    if (!value) {
        key->values.push_back({name, true, 0, {}});
        value = &key->values.back();
    }
    change(*value);
    saveStore(store);
}

} // namespace

void TRegistry::WriteInteger(const QString& name, qint32 value) {
    changeValue(m_open, m_current, name, [value](RegValue& v) {
        v.isInteger = true;
        v.integer = value;
        v.text.clear();
    });
}

void TRegistry::WriteString(const QString& name, const QString& value) {
    changeValue(m_open, m_current, name, [&value](RegValue& v) {
        v.isInteger = false;
        v.integer = 0;
        v.text = value;
    });
}

qint32 TRegistry::ReadInteger(const QString& name) const {
    if (m_open) {
        Store store = loadOrThrow();
        if (RegKey* key = store.find(m_current))
            if (RegValue* v = key->find(name); v && v->isInteger)
                return v->integer;
    }
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

QString TRegistry::ReadString(const QString& name) const {
    if (!m_open)
        return {};
    Store store = loadOrThrow();
    RegKey* key = store.find(m_current);
    RegValue* v = key ? key->find(name) : nullptr;
    if (!v)
        return {};
    if (v->isInteger)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
    return v->text;
}

bool TRegistry::DeleteValue(const QString& name) {
    if (!m_open)
        return false;
    auto store = loadStore();
    if (!store)
        return false;
    RegKey* key = store->find(m_current);
    if (!key)
        return false;
    auto it = std::find_if(key->values.begin(), key->values.end(),
                           [&name](const RegValue& v) { return v.name.compare(name, Qt::CaseInsensitive) == 0; });
    if (it == key->values.end())
        return false;
    key->values.erase(it);
    try {
        saveStore(*store);
    } catch (const ERegistryException&) {
        return false;
    }
    return true;
}

} // namespace platform::system
