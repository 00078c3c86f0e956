#pragma once

#include "classes/client/dialogsystem/dialogitems/dialog_image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {
class QuadCommand;
} // namespace engine

// A bar showing a value from 0 to 1: its picture is stretched (not cut)
// over the filled part, from the left, or from the bottom when Vertical is
// non-zero. The fill is one quad command, built on the first drawing and
// reused until the value or the geometry changes.
class DialogProgress : public DialogImage {
public:
    explicit DialogProgress(DialogSystem* system = nullptr);
    ~DialogProgress() override;

    void UpdateGeometry() override;
    std::uint32_t GetType() const override { return DialogClass::Progress; }
    void Load(const tinyxml2::XMLElement* element) override;

    // Clamps to 0..1; a different value drops the cached fill.
    void SetValue(float value);
    float GetValue() const { return ProgressValue; }
    // The cached fill command; null while there is none.
    const engine::QuadCommand* GetFillCommand() const;

    static std::int32_t Show(DialogItem* item);

    // 0: fills from the left; any other value: from the bottom.
    std::int32_t Vertical = 0;
    float ProgressValue = 0.0f;

private:
    void BuildFill();
    void DropFill();

    std::vector<std::unique_ptr<engine::QuadCommand>> fill_;
    // Dropped commands live until the next drawing: the renderer may still
    // hold one that was queued earlier in the same frame.
    std::vector<std::unique_ptr<engine::QuadCommand>> retired_;
};

// A progress bar the player sets with the mouse (volume, quantities): a
// press and a drag with the button held put the value under the cursor,
// reported as ProgressControlChanged and the ProgressControlChange hook.
// Only Vertical 0 and 1 follow the mouse.
class DialogProgressControl : public DialogProgress {
public:
    explicit DialogProgressControl(DialogSystem* system = nullptr);
    ~DialogProgressControl() override;

    std::uint32_t GetType() const override { return DialogClass::ProgressControl; }
    bool IsCapturing() const { return capturing_; }

    static std::int32_t DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                      std::intptr_t param2);

private:
    void SetValueFromCursor();
    void Notify();

    bool capturing_ = false;
    std::int32_t savedCaptureId_ = 0;
};
