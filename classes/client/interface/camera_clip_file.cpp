// Sections: reading; writing; the clip player's file operations; the file
// chooser.

#include "classes/client/interface/camera_clip_file.h"

#include "classes/client/client.h"
#include "classes/client/interface/interface.h"
#include "classes/common/file_helper.h"
#include "classes/common/string_helper.h"
#include "classes/platforms/platform.h"
#include "classes/world/world.h"
#include "engine/core/log.h"
#include "engine/platform/file_utils.h"

#include <tinyxml2.h>

#include <cstdio>
#include <memory>

namespace {

// Converts a camera path to XML and back, and moves that XML between the disk and the clip player.
// Loading runs from ReadClipFileBytes through ParseClipFile, which builds points with ReadPoint,
// to CameraClip::ReadFile, which replaces the player's path only after a successful parse. Saving
// runs from CameraClip::WriteFile through FormatClipFile to WriteClipFile. The reading and writing
// helpers must agree on element and attribute names, and on the rule that an omitted value reads
// as zero or empty. OpenClipFileDialog starts either direction from a callback that may arrive
// after the clip is gone.
constexpr const char* kRootName = "CameraKQ";
// The order pairs with the vector arrays in ReadPoint and WritePoint: position, right, forward,
// up. Changing it in one place alone would load one axis into another.
constexpr const char* kVectorNames[] = {"Position", "Rotation1", "Rotation2", "Rotation3"};
constexpr const char* kTemporarySuffix = ".tmp";

float ReadFloat(const tinyxml2::XMLElement& element, const char* name) {
    // The zero stays when the attribute is missing or its text does not begin with a number, as
    // sscanf then stores nothing. Callers that must tell a missing attribute from a zero test for
    // it themselves.
    float value = 0.0f;
    if (const char* text = element.Attribute(name)) {
        std::sscanf(text, "%f", &value);
    }
    return value;
}

std::int32_t ReadInt(const tinyxml2::XMLElement& element, const char* name) {
    std::int32_t value = 0;
    if (const char* text = element.Attribute(name)) {
        std::sscanf(text, "%d", &value);
    }
    return value;
}

std::string ReadString(const tinyxml2::XMLElement& element, const char* name) {
    // A null pointer must not reach the std::string constructor, so a missing attribute becomes an
    // empty string.
    const char* text = element.Attribute(name);
    return text != nullptr ? text : "";
}

// "X", "Y" and "Z" of a vector element; false when the element is missing.
bool ReadVectorElement(const tinyxml2::XMLElement& point, const char* name, engine::Vec3& vector) {
    const tinyxml2::XMLElement* element = point.FirstChildElement(name);
    if (element == nullptr) {
        return false;
    }
    // Only the element itself is required; a missing coordinate reads as 0 and the vector still
    // counts as present.
    vector = {ReadFloat(*element, "X"), ReadFloat(*element, "Y"), ReadFloat(*element, "Z")};
    return true;
}

// Fills the point and reports whether all four vectors were there. Speed, range, text, command,
// sound and music are optional and keep their defaults when missing, so they cannot cause a point
// to be dropped.
bool ReadPoint(const tinyxml2::XMLElement& element, CameraClipPoint& point) {
    point.speed = ReadInt(element, "Speed");
    point.range = ReadFloat(element, "Range");
    engine::Vec3* vectors[] = {&point.position, &point.right, &point.forward, &point.up};
    bool complete = true;
    for (std::size_t i = 0; i < 4; ++i) {
        // The read stands on the left of && so that it runs for each vector; the other way round,
        // one missing vector would stop the later ones from being read.
        complete = ReadVectorElement(element, kVectorNames[i], *vectors[i]) && complete;
    }
    if (const tinyxml2::XMLElement* text = element.FirstChildElement("Text"); text != nullptr) {
        // The time is read only along with a caption, so a "Text" element without "Data" leaves
        // both fields at their defaults.
        if (text->Attribute("Data") != nullptr) {
            point.text = ReadString(*text, "Data");
            point.textTime = ReadFloat(*text, "Time");
        }
    }
    if (const tinyxml2::XMLElement* command = element.FirstChildElement("Command")) {
        point.command = ReadString(*command, "Execute");
    }
    if (const tinyxml2::XMLElement* sound = element.FirstChildElement("Sound")) {
        point.sound = ReadInt(*sound, "Id");
    }
    if (const tinyxml2::XMLElement* music = element.FirstChildElement("Music")) {
        point.music = ReadInt(*music, "Id");
    }
    return complete;
}

std::string Real(float value) {
    std::string text;
    // "%g" keeps six significant digits, so 12345.678 is stored as 12345.7 and a loaded path can
    // differ slightly from the one saved.
    StringFormat(text, "%g", static_cast<double>(value));
    return text;
}

void WriteVectorElement(tinyxml2::XMLDocument& document, tinyxml2::XMLElement& parent, const char* name,
                        const engine::Vec3& vector) {
    // Elements made by NewElement belong to the document, which frees them; they must be used with
    // that same document and not deleted by hand.
    tinyxml2::XMLElement* element = document.NewElement(name);
    element->SetAttribute("X", Real(vector.x).c_str());
    element->SetAttribute("Y", Real(vector.y).c_str());
    element->SetAttribute("Z", Real(vector.z).c_str());
    parent.InsertEndChild(element);
}

void WriteIdElement(tinyxml2::XMLDocument& document, tinyxml2::XMLElement& parent, const char* name, std::int32_t id) {
    // 0 means that nothing is played, and ReadPoint gives 0 for a missing element, so leaving it
    // out loses nothing.
    if (id == 0) {
        return;
    }
    tinyxml2::XMLElement* element = document.NewElement(name);
    element->SetAttribute("Id", id);
    parent.InsertEndChild(element);
}

void WritePoint(tinyxml2::XMLDocument& document, tinyxml2::XMLElement& points, const CameraClipPoint& point) {
    tinyxml2::XMLElement* element = document.NewElement("Point");
    // Zero speed and range are left out for the same reason: ReadInt and ReadFloat return 0 for a
    // missing attribute.
    if (point.speed != 0) {
        element->SetAttribute("Speed", point.speed);
    }
    if (point.range != 0.0f) {
        element->SetAttribute("Range", Real(point.range).c_str());
    }
    const engine::Vec3* vectors[] = {&point.position, &point.right, &point.forward, &point.up};
    for (std::size_t i = 0; i < 4; ++i) {
        WriteVectorElement(document, *element, kVectorNames[i], *vectors[i]);
    }
    // The time is written only beside a caption, so the textTime of a point without text is not
    // saved.
    if (!point.text.empty()) {
        tinyxml2::XMLElement* text = document.NewElement("Text");
        text->SetAttribute("Data", point.text.c_str());
        text->SetAttribute("Time", Real(point.textTime).c_str());
        element->InsertEndChild(text);
    }
    if (!point.command.empty()) {
        tinyxml2::XMLElement* command = document.NewElement("Command");
        command->SetAttribute("Execute", point.command.c_str());
        element->InsertEndChild(command);
    }
    WriteIdElement(document, *element, "Sound", point.sound);
    WriteIdElement(document, *element, "Music", point.music);
    points.InsertEndChild(element);
}

World* CurrentWorld(Client& client) {
    return client.worldManager != nullptr ? client.worldManager->GetCurrentWorld() : nullptr;
}

} // namespace

// ----- reading

ClipFileResult ParseClipFile(std::string_view bytes, std::vector<CameraClipPoint>& points, ClipFileInfo& info) {
    // The checks run from cheapest to deepest and return before points is touched, which lets the
    // caller's points survive a rejected file.
    if (bytes.empty()) {
        return ClipFileResult::Empty;
    }
    tinyxml2::XMLDocument document;
    if (document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) {
        return ClipFileResult::Unparsable;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement(kRootName);
    const tinyxml2::XMLElement* list = root != nullptr ? root->FirstChildElement("Points") : nullptr;
    if (list == nullptr) {
        return ClipFileResult::NotAClip;
    }
    // The world fields are set only when their attributes exist, so ReadFile can tell a file that
    // names no world from one with id 0.
    if (root->Attribute("WorldID") != nullptr) {
        info.worldId = ReadInt(*root, "WorldID");
    }
    if (root->Attribute("World") != nullptr) {
        info.worldName = ReadString(*root, "World");
    }
    // Cleared only now that the file is known to hold a point list; the points read replace what
    // the vector held and are not appended to it.
    points.clear();
    for (const tinyxml2::XMLElement* element = list->FirstChildElement("Point"); element != nullptr;
         element = element->NextSiblingElement("Point")) {
        CameraClipPoint point;
        if (ReadPoint(*element, point)) {
            points.push_back(std::move(point));
        } else {
            // One incomplete point does not reject the file. With five "Point" elements, one of
            // them lacking "Rotation2", loaded is 4, dropped is 1 and the result is still Loaded.
            ++info.dropped;
        }
    }
    info.loaded = points.size();
    return ClipFileResult::Loaded;
}

// ----- writing

std::string FormatClipFile(const std::vector<CameraClipPoint>& points, const std::string& worldName,
                           std::int32_t worldId) {
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* root = document.NewElement(kRootName);
    root->SetAttribute("World", worldName.c_str());
    root->SetAttribute("WorldID", worldId);
    document.InsertEndChild(root);
    tinyxml2::XMLElement* list = document.NewElement("Points");
    root->InsertEndChild(list);
    for (const CameraClipPoint& point : points) {
        WritePoint(document, *list, point);
    }
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize counts the terminating zero, which must not end up in the file, so one is taken
    // off; the test keeps a size of 0 from going negative.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

std::string ClipFileName(const std::string& name) {
    // "fly" becomes "fly.kq-camera.xml", while a name that already holds the extension is kept, so
    // saving over an existing clip does not double it.
    return name.find(kClipFileExtension) == std::string::npos ? name + kClipFileExtension : name;
}

std::string ReadClipFileBytes(const std::string& path) {
    std::string bytes;
    ReadBoundedFile(path, kClipFileMaxBytes, "Camera clip", bytes);
    return bytes;
}

bool WriteClipFile(const std::string& path, const std::string& document) {
    // The document goes to a temporary file beside the target and is renamed only when complete,
    // so a failed write does not leave a half-written clip under the real name.
    const std::string temporary = path + kTemporarySuffix;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(document.data(), 1, document.size(), file) == document.size();
    // The file is closed even after a short write, and the result of closing counts too, because
    // buffered bytes may reach the disk only at that point.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// ----- the clip player's file operations

bool CameraClip::WriteFile(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    World* world = CurrentWorld(ui_.GetClient());
    // With no current world the path is still saved, with an empty world name and id 0.
    const std::string document = FormatClipFile(points_, world != nullptr ? world->worldName : std::string(),
                                                world != nullptr ? world->worldId : 0);
    const std::string path = engine::FileUtils::getInstance()->toFopenPath(ClipFileName(name));
    const bool saved = WriteClipFile(path, document);
    Say(saved ? "Файл пути камеры успешно сохранен" : "Файл пути камеры сохранить не удалось");
    return saved;
}

bool CameraClip::ReadFile(std::string_view bytes, bool withMessages) {
    // Parsing works on a separate vector and points_ is replaced only on success, so a rejected
    // file leaves the player's path alone.
    std::vector<CameraClipPoint> loaded = points_;
    ClipFileInfo info;
    const ClipFileResult result = ParseClipFile(bytes, loaded, info);
    if (result != ClipFileResult::Loaded) {
        if (withMessages) {
            Say(result == ClipFileResult::Empty ? "Не удалось загрузить данный файл пути камеры"
                : result == ClipFileResult::Unparsable ? "Не удалось распарсить данный файл пути камеры"
                                                       : "Данный файл пути камеры не корректен");
        }
        return false;
    }
    points_ = std::move(loaded);
    if (!withMessages) {
        return true;
    }
    std::string text;
    // A file whose point list is empty also takes the other branch, which then reports 0 points
    // loaded and 0 dropped.
    if (info.dropped == 0 && info.loaded != 0) {
        StringFormat(text, "Файл пути загружен успешно. Загружено %d точек", static_cast<int>(info.loaded));
        Say(text.c_str());
        Say("\\c<100 100 100>/camera run\\b - Запустить.");
        World* world = CurrentWorld(ui_.GetClient());
        // A file without a world id names no world to warn about.
        if (info.worldId.has_value() && info.worldName.has_value() &&
            (world == nullptr || *info.worldId != world->worldId)) {
            // The warning does not undo the load: points_ has already been replaced. It is also
            // given when there is no current world to compare with.
            StringFormat(text, "\\c<255 50 50>Мир пути не верный.\\b Требуется: %s",
                         ui_.GetClient().GetText(*info.worldName).c_str());
            Say(text.c_str());
        }
    } else {
        StringFormat(text, "Файл пути загружен. Загружено %d точек. %d точек не загружено из за ошибок.",
                     static_cast<int>(info.loaded), static_cast<int>(info.dropped));
        Say(text.c_str());
    }
    return true;
}

// ----- the file chooser

void OpenClipFileDialog(CameraClip& clip, Client& client, bool save) {
    Tarnhold::Platform::GetFileOpenDataIn request;
    request.initialFolder = engine::FileUtils::getInstance()->getWritablePath();
    request.title = client.GetText(save ? "interface_select_camera_file_save" : "interface_select_camera_file");
    request.filters.emplace_back(client.GetText("interface_select_camera_file_mask"),
                                 std::string("*") + kClipFileExtension);
    // The file is read here, within the clip files' bound, rather than whole
    // by the chooser.
    request.readContents = false;
    // The callbacks hold the clip by reference, which does not keep it alive. The weak token
    // expires with the clip, so it must be tested before the reference is used.
    const std::weak_ptr<char> life = clip.LifeToken();
    if (save) {
        request.callback = [&clip, life](const Tarnhold::Platform::GetFileOpenDataOut& answer) {
            if (!life.expired() && !answer.path.empty()) {
                clip.WriteFile(answer.path);
            }
        };
        Tarnhold::Platform::getInstance()->getFileSave(request);
        return;
    }
    request.callback = [&clip, life](const Tarnhold::Platform::GetFileOpenDataOut& answer) {
        if (!life.expired() && !answer.path.empty()) {
            // The bytes are a temporary that lives until the call ends, so ReadFile's string_view
            // stays valid throughout. An empty result is answered in the chat as a file that could
            // not be loaded.
            clip.ReadFile(ReadClipFileBytes(answer.path), true);
        }
    };
    Tarnhold::Platform::getInstance()->getFileOpen(request);
}
