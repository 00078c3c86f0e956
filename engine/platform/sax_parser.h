#pragma once

#include "engine/platform/xml_sax_handler.h"

namespace engine {

// Receives the events of one parse. Every pointer points into the caller's
// text and stays valid as long as the caller keeps that text.
class SAXDelegator {
public:
    virtual ~SAXDelegator() = default;
    // attributes: name, value, name, value, ..., closed by a null pointer.
    virtual void startElement(void* context, const char* name, const char** attributes) = 0;
    virtual void endElement(void* context, const char* name) = 0;
    virtual void characters(void* context, const char* text, int length) = 0;
};

// The engine's event-driven XML reader: builds no tree, reports element
// starts, ends and text runs to its delegator in document order.
class SAXParser {
public:
    void setDelegator(SAXDelegator* delegator) { delegator_ = delegator; }
    SAXDelegator* getDelegator() const { return delegator_; }

    // Parses a writable text of the given length in place (terminators and
    // decoded references are written into it). True when the text was read to
    // its end; false at the first fault, the events before it staying reported.
    bool parse(char* xmlData, int dataLength);

private:
    SAXDelegator* delegator_ = nullptr;
};

// Forwards whole-element events to the parser's delegator, with the parser as
// the context pointer.
class RapidXmlSaxHander : public rapidxml::xml_sax2_handler {
public:
    explicit RapidXmlSaxHander(SAXParser* parser) : parser_(parser) {}

    void on_start_element(const char* name, const char** attributes) override;
    void on_end_element(const char* name) override;
    void on_characters(const char* text, int length) override;

private:
    SAXParser* parser_;
};

} // namespace engine
