#pragma once

#include <string>

// TEMPORARY: stands in for engine::FileUtils until it lands; removed then.
namespace engine::experimental::seam {
std::string fullPathForFilename(const std::string& path);
std::string toFopenPath(const std::string& path);
std::string getFileExtension(const std::string& path);
bool fileExists(const std::string& path);
} // namespace engine::experimental::seam
