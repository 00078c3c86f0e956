/*
 * Runs a text through the rapidxml SAX reader and passes the reader's events on to the parser's
 * delegator.
 */
#include "engine/platform/sax_parser.h"

#include "engine/platform/xml_sax_reader.h"

namespace engine {

bool SAXParser::parse(char* xmlData, int dataLength) {
    RapidXmlSaxHander handler(this);
    rapidxml::xml_sax_parser reader;
    return reader.parse(xmlData, dataLength, handler);
}

void RapidXmlSaxHander::on_start_element(const char* name, const char** attributes) {
    // The delegator is looked up anew for each event: one set during a parse gets the next event,
    // and with none set the text is still parsed while its events are dropped.
    if (SAXDelegator* delegator = parser_->getDelegator()) {
        delegator->startElement(parser_, name, attributes);
    }
}

void RapidXmlSaxHander::on_end_element(const char* name) {
    if (SAXDelegator* delegator = parser_->getDelegator()) {
        delegator->endElement(parser_, name);
    }
}

void RapidXmlSaxHander::on_characters(const char* text, int length) {
    if (SAXDelegator* delegator = parser_->getDelegator()) {
        delegator->characters(parser_, text, length);
    }
}

} // namespace engine
