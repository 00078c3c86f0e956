#include "engine/platform/dict_maker.h"

#include "engine/core/string_utils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// The C library's decimal integer reading (leading blanks, a sign, digits up
// to the first other character, 0 without digits), clamped to 32 bits
// instead of overflowing.
std::int32_t integerOf(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

} // namespace

void DictMaker::startElement(void*, const char* name, const char**) {
    if (std::strcmp(name, "dict") == 0) {
        startDict();
    } else if (std::strcmp(name, "key") == 0) {
        // An empty key is a key of its own; it must not inherit the last one.
        currentKey.clear();
        parseState = PlistState::Key;
    } else if (std::strcmp(name, "integer") == 0) {
        parseState = PlistState::Integer;
    } else if (std::strcmp(name, "real") == 0) {
        parseState = PlistState::Real;
    } else if (std::strcmp(name, "string") == 0) {
        parseState = PlistState::String;
    } else if (std::strcmp(name, "array") == 0) {
        startArray();
    } else {
        parseState = PlistState::None;
    }
}

// The first root dictionary of a map read is the result itself; a nested one
// is created in its parent, unless that parent was dropped.
void DictMaker::startDict() {
    if (stateStack.empty() && resultKind == ResultKind::Map && resultMap.empty()) {
        currentMap = &resultMap;
    }
    parseState = PlistState::Dict;
    if (!stateStack.empty() && stateStack.back() == PlistState::Array && currentVector != nullptr) {
        currentVector->push_back(Value(ValueMap()));
        currentMap = currentVector->back().getValueMap();
    } else if (!stateStack.empty() && stateStack.back() == PlistState::Dict && !mapStack.empty() &&
               mapStack.back() != nullptr) {
        ValueMap* parent = mapStack.back();
        storeEntry(*parent, currentKey, Value(ValueMap()));
        currentMap = (*parent)[currentKey].getValueMap();
    }
    stateStack.push_back(PlistState::Dict);
    mapStack.push_back(currentMap);
}

void DictMaker::startArray() {
    parseState = PlistState::Array;
    if (stateStack.empty() && resultKind == ResultKind::Vector && resultVector.empty()) {
        currentVector = &resultVector;
    }
    if (!stateStack.empty() && stateStack.back() == PlistState::Dict && currentMap != nullptr) {
        storeEntry(*currentMap, currentKey, Value(ValueVector()));
        currentVector = (*currentMap)[currentKey].getValueVector();
    } else if (!stateStack.empty() && stateStack.back() == PlistState::Array && currentVector != nullptr) {
        currentVector->push_back(Value(ValueVector()));
        currentVector = currentVector->back().getValueVector();
    }
    stateStack.push_back(PlistState::Array);
    vectorStack.push_back(currentVector);
}

void DictMaker::characters(void*, const char* text, int length) {
    const std::string piece(text, static_cast<std::size_t>(std::max(length, 0)));
    switch (parseState) {
    case PlistState::Key:
        // A key may arrive in pieces (a comment splits it).
        currentKey += piece;
        break;
    case PlistState::Integer:
    case PlistState::Real:
    case PlistState::String:
        currentText += piece;
        break;
    default:
        break;
    }
}

// Closing tags are taken by their own name (the parser does not match them
// with the opening ones); a stray one pops nothing.
void DictMaker::endElement(void*, const char* name) {
    const PlistState parent = stateStack.empty() ? PlistState::Dict : stateStack.back();
    if (std::strcmp(name, "dict") == 0) {
        endDict();
    } else if (std::strcmp(name, "array") == 0) {
        endArray();
    } else if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
        storeValue(parent, Value(name[0] == 't'));
    } else if (std::strcmp(name, "string") == 0) {
        storeValue(parent, valueOfCurrentText(PlistState::String));
    } else if (std::strcmp(name, "integer") == 0) {
        storeValue(parent, valueOfCurrentText(PlistState::Integer));
    } else if (std::strcmp(name, "real") == 0) {
        storeValue(parent, valueOfCurrentText(PlistState::Real));
    }
    parseState = PlistState::None;
}

void DictMaker::endDict() {
    if (!stateStack.empty()) {
        stateStack.pop_back();
    }
    if (!mapStack.empty()) {
        mapStack.pop_back();
    }
    if (!mapStack.empty()) {
        currentMap = mapStack.back();
    }
}

void DictMaker::endArray() {
    if (!stateStack.empty()) {
        stateStack.pop_back();
    }
    if (!vectorStack.empty()) {
        vectorStack.pop_back();
    }
    if (!vectorStack.empty()) {
        currentVector = vectorStack.back();
    }
}

Value DictMaker::valueOfCurrentText(PlistState element) const {
    switch (element) {
    case PlistState::Integer:
        return Value(integerOf(currentText));
    case PlistState::Real:
        return Value(atofFull(currentText.c_str()));
    default:
        return Value(currentText);
    }
}

void DictMaker::storeValue(PlistState parent, Value value) {
    currentText.clear();
    if (parent == PlistState::Array && currentVector != nullptr) {
        currentVector->push_back(std::move(value));
    } else if (parent == PlistState::Dict && currentMap != nullptr) {
        storeEntry(*currentMap, currentKey, std::move(value));
    }
}

void DictMaker::storeEntry(ValueMap& map, const std::string& key, Value value) {
    auto existing = map.find(key);
    if (existing != map.end()) {
        forgetContainersIn(existing->second);
    }
    map[key] = std::move(value);
}

// A mismatched closing tag can leave the reader pointing at a container that
// a later entry of the same key replaces; such pointers become null.
void DictMaker::forgetContainersIn(const Value& value) {
    auto forgetMap = [this](const ValueMap* map) {
        std::replace_if(
            mapStack.begin(), mapStack.end(), [map](ValueMap* open) { return open == map; }, nullptr);
        if (currentMap == map) {
            currentMap = nullptr;
        }
    };
    auto forgetVector = [this](const ValueVector* vector) {
        std::replace_if(
            vectorStack.begin(), vectorStack.end(), [vector](ValueVector* open) { return open == vector; }, nullptr);
        if (currentVector == vector) {
            currentVector = nullptr;
        }
    };
    if (value.getType() == Value::Type::MAP) {
        forgetMap(&value.asValueMap());
        for (const auto& entry : value.asValueMap()) {
            forgetContainersIn(entry.second);
        }
    } else if (value.getType() == Value::Type::VECTOR) {
        forgetVector(&value.asValueVector());
        for (const Value& item : value.asValueVector()) {
            forgetContainersIn(item);
        }
    }
}

} // namespace engine
