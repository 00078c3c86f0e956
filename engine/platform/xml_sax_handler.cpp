#include "engine/platform/xml_sax_handler.h"

namespace rapidxml {

xml_sax2_handler::xml_sax2_handler() {
    attributes_.reserve(kReservedAttributePointers);
}

void xml_sax2_handler::on_element_start(char* name, std::size_t nameLength) {
    elementName_ = name;
    elementNameLength_ = nameLength;
}

void xml_sax2_handler::on_attribute(char* name, std::size_t, char* value, std::size_t) {
    attributes_.push_back(name);
    attributes_.push_back(value);
}

// The name is still followed by the byte that ended it (a blank, ">" or "/"),
// which the reader has yet to look at again: terminate it only for the call.
void xml_sax2_handler::on_attributes_end() {
    char* nameEnd = elementName_ + elementNameLength_;
    const char saved = *nameEnd;
    *nameEnd = '\0';
    attributes_.push_back(nullptr);
    on_start_element(elementName_, attributes_.data());
    *nameEnd = saved;
    attributes_.clear();
}

void xml_sax2_handler::on_element_end(char* name, std::size_t) {
    on_end_element(name);
}

void xml_sax2_handler::on_text(char* text, std::size_t length) {
    on_characters(text, static_cast<int>(length));
}

} // namespace rapidxml
