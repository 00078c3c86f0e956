#pragma once

#include <string>

// Escapes for text that goes into pages and addresses.

// "&", "<", ">", '"' and "'" as HTML character references, so that text
// from outside (paths, arguments, system messages) shows as text in a page
// and never becomes markup.
std::string HtmlEscape(const std::string& text);

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~")
// percent-encoded: a value that goes into a query as one parameter value.
std::string PercentEncode(const std::string& text);

// Query text that may itself hold several "name=value" parts: "&" and "="
// stay, as do escapes already in the text ("%" and two hexadecimal digits);
// everything else that is not unreserved is percent-encoded.
std::string EncodeQueryText(const std::string& text);
