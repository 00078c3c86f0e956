#pragma once

#include <cstddef>
#include <vector>

// The event chain of the engine's own XML reader. The reader calls the
// low-level interface (name and attribute pieces with lengths); the adapter in
// the middle turns those into whole-element events with a null-closed
// attribute list, which is what the engine's delegators consume.
namespace rapidxml {

// Low-level events, one call per syntactic piece.
class xml_sax3_handler {
public:
    virtual ~xml_sax3_handler() = default;
    virtual void on_element_start(char* name, std::size_t nameLength) = 0;
    virtual void on_attribute(char* name, std::size_t nameLength, char* value, std::size_t valueLength) = 0;
    virtual void on_attributes_end() = 0;
    virtual void on_element_end(char* name, std::size_t nameLength) = 0;
    virtual void on_text(char* text, std::size_t length) = 0;
};

// Collects an element's attributes and reports the element as one start event.
class xml_sax2_handler : public xml_sax3_handler {
public:
    xml_sax2_handler();

    void on_element_start(char* name, std::size_t nameLength) override;
    void on_attribute(char* name, std::size_t nameLength, char* value, std::size_t valueLength) override;
    void on_attributes_end() override;
    void on_element_end(char* name, std::size_t nameLength) override;
    void on_text(char* text, std::size_t length) override;

    // The attribute list holds name, value, name, value, ... and a closing null.
    virtual void on_start_element(const char* name, const char** attributes) = 0;
    virtual void on_end_element(const char* name) = 0;
    virtual void on_characters(const char* text, int length) = 0;

private:
    static constexpr std::size_t kReservedAttributePointers = 64;

    char* elementName_ = nullptr;
    std::size_t elementNameLength_ = 0;
    std::vector<const char*> attributes_;
};

} // namespace rapidxml
