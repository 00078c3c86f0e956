/*
 * Keeps settings in one map of typed values that a delegate fills on first use and receives back
 * on flush or destruction. Any access with a usable key loads first, so a late load cannot
 * overwrite a newer change. Setters meet in store, while most typed getters meet in typedValue,
 * which may itself write to the map. The installed store and the delegate are process-wide
 * pointers, and a delegate has to be set before the first access if the settings are to come from
 * it.
 */
#include "engine/platform/user_default_data.h"

#include "engine/platform/data_store_xml.h"

namespace engine {

namespace {

UserDefaultData*& installedUserDefaultData() {
    static UserDefaultData* store = nullptr;
    return store;
}

// Borrowed and not deleted here. It has to outlive the store, whose destructor may still save
// through it.
DataStoreDelegate*& dataStoreDelegate() {
    static DataStoreDelegate* delegate = nullptr;
    return delegate;
}

// A type without its own case becomes text.
Value converted(const Value& value, Value::Type type) {
    switch (type) {
    case Value::Type::BOOLEAN:
        return Value(value.asBool());
    case Value::Type::INTEGER:
        return Value(value.asInt());
    case Value::Type::FLOAT:
        return Value(value.asFloat());
    case Value::Type::DOUBLE:
        return Value(value.asDouble());
    default:
        return Value(value.asString());
    }
}

} // namespace

// --- Installation ------------------------------------------------------------------

void UserDefaultData::install() {
    UserDefaultData* installed = installedUserDefaultData();
    // Being installed is not enough: if another store has become current since, a fresh one is
    // built.
    if (installed != nullptr && current() == installed) {
        return;
    }
    auto* store = new UserDefaultData();
    if (dataStoreDelegate() == nullptr) {
        dataStoreDelegate() = DataStoreXml::getDefault();
    }
    // The record names the new store before the old one is deleted, so an old store's destructor,
    // which clears the record only when it finds itself there, leaves it alone. setCurrent does
    // not destroy the previous store, hence the explicit delete.
    installedUserDefaultData() = store;
    delete current();
    setCurrent(store);
}

void UserDefaultData::setDataStoreDelegate(DataStoreDelegate* delegate) {
    dataStoreDelegate() = delegate;
}

UserDefaultData::~UserDefaultData() {
    // Settings changed since the last flush would otherwise be lost.
    if (loaded) {
        // A store that never loaded has an empty map, and saving that would replace the real
        // settings with nothing.
        save();
    }
    if (installedUserDefaultData() == this) {
        installedUserDefaultData() = nullptr;
    }
}

// --- Loading and saving ------------------------------------------------------------

void UserDefaultData::ensureLoaded() {
    if (loaded) {
        return;
    }
    // Set before loading, so a failed load is not repeated. Without a delegate the store counts as
    // loaded and empty, and a delegate set later only receives saves.
    loaded = true;
    if (dataStoreDelegate() != nullptr) {
        dataStoreDelegate()->load(values);
    }
}

void UserDefaultData::save() {
    if (dataStoreDelegate() != nullptr) {
        dataStoreDelegate()->save(values);
    }
}

void UserDefaultData::flush() {
    // A flush before any other access must write back the stored settings, not an empty map.
    ensureLoaded();
    save();
}

// --- Reading ---------------------------------------------------------------------

const Value& UserDefaultData::typedValue(const char* key, Value::Type type, Value defaultValue) {
    ensureLoaded();
    auto [entry, inserted] = values.try_emplace(key, std::move(defaultValue));
    // A newly inserted default already has the getter's type. An older entry is overwritten by its
    // converted form, so later reads and saves see that form, not the original.
    if (!inserted && entry->second.getType() != type) {
        entry->second = converted(entry->second, type);
    }
    return entry->second;
}

bool UserDefaultData::getBool(const char* key, bool defaultValue) {
    if (key == nullptr) {
        return defaultValue;
    }
    return typedValue(key, Value::Type::BOOLEAN, Value(defaultValue)).asBool();
}

int32_t UserDefaultData::getInteger(const char* key, int32_t defaultValue) {
    if (key == nullptr) {
        return defaultValue;
    }
    return typedValue(key, Value::Type::INTEGER, Value(defaultValue)).asInt();
}

float UserDefaultData::getFloat(const char* key, float defaultValue) {
    if (key == nullptr) {
        return defaultValue;
    }
    return typedValue(key, Value::Type::FLOAT, Value(defaultValue)).asFloat();
}

double UserDefaultData::getDouble(const char* key, double defaultValue) {
    if (key == nullptr) {
        return defaultValue;
    }
    return typedValue(key, Value::Type::DOUBLE, Value(defaultValue)).asDouble();
}

std::string UserDefaultData::getString(const char* key, const std::string& defaultValue) {
    if (key == nullptr) {
        return defaultValue;
    }
    ensureLoaded();
    // The stored value keeps its type; only its text is handed out.
    return values.try_emplace(key, Value(defaultValue)).first->second.asString();
}

Data UserDefaultData::getData(const char* key, const Data& defaultValue) {
    if (key == nullptr) {
        return defaultValue;
    }
    ensureLoaded();
    // Unlike the other getters, this one does not store the default for an absent key.
    auto entry = values.find(key);
    if (entry == values.end()) {
        return defaultValue;
    }
    // Text that cannot be decoded gives empty data, not defaultValue.
    return decodeData(entry->second.asString());
}

// --- Writing ---------------------------------------------------------------------

void UserDefaultData::store(const char* key, Value value) {
    if (key == nullptr) {
        return;
    }
    ensureLoaded();
    // Replaces both value and type, in memory only until the next save.
    values[key] = std::move(value);
}

void UserDefaultData::setBool(const char* key, bool value) {
    store(key, Value(value));
}

void UserDefaultData::setInteger(const char* key, int32_t value) {
    store(key, Value(value));
}

void UserDefaultData::setFloat(const char* key, float value) {
    store(key, Value(value));
}

void UserDefaultData::setDouble(const char* key, double value) {
    store(key, Value(value));
}

void UserDefaultData::setString(const char* key, const std::string& value) {
    store(key, Value(value));
}

void UserDefaultData::setData(const char* key, const Data& value) {
    setString(key, encodeData(value));
}

void UserDefaultData::deleteValue(const char* key) {
    if (key == nullptr) {
        return;
    }
    // Erasing before the load would let the load bring the key back.
    ensureLoaded();
    values.erase(key);
}

} // namespace engine
