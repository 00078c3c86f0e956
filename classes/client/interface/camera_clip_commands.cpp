// The "/camera" sub-commands of the clip player: the free camera's switch
// and modes, "run" (flights) and "edit" (the path). Every answer is a
// message of the player's robot.

#include "classes/client/client.h"
#include "classes/client/command_manager.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/interface/camera_clip.h"
#include "classes/client/interface/interface.h"
#include "classes/common/game_camera.h"
#include "classes/common/string_helper.h"

#include <string>

namespace {

// Turns the words typed after "/camera" into changes of the clip player's state, answering through
// Say. Command is the gate: it swallows input while a scripted clip runs, hands "clip" to PlayClip
// and passes the rest to RunCommand, which branches on to Run or EditCommand. Two indices into
// points_ are shared by these methods: playIndex_ is the point of the running flight and
// editIndex_ the point being edited, and -1 in either means there is none. An edit word ends the
// flight unless EditWithWord returns false. ChatWords hands out words in order, so a branch must
// take its arguments one after another.
constexpr const char* kEditorDialog = "EditorGameClip";
constexpr const char* kWrongPoint = "Выбрана не верная точка";
constexpr const char* kNoSuchPoint = "Такой точки не существует";
constexpr const char* kNoMorePoints = "Больше точек нет";
constexpr const char* kHelp =
    "Поддерживаются команды: \\c<100 100 100>/camera start\\b - начать. \\c<100 100 100>/camera end\\b - "
    "завершить. \\c<100 100 100>/camera rright\\b - постоянно крутить вправо. \\c<100 100 100>/camera rleft\\b - "
    "постоянно крутить влево. \\c<100 100 100>/camera reset\\b - сбросить положение. \\c<100 100 100>/camera "
    "onlymove\\b - не менять высоту. \\c<100 100 100>/camera edit\\b - редактировать полет.";
constexpr const char* kRunHelp =
    "Поддерживаются команды /camera run command: \\c<100 100 100>stop\\b - сбросить полет. \\c<100 100 "
    "100>pause/play\\b - остановить/ продолжить. \\c<100 100 100>speed\\b - использовать скорость полета. "
    "\\c<100 100 100>rotate\\b - включить вращение при полете.";
constexpr const char* kEditHelp =
    "Команды редактирования /camera edit command: \\c<100 100 100>insert\\b - добавить после текущей. "
    "\\c<100 100 100>next/prev\\b - следующая/ предыдущая. \\c<100 100 100>text\\b - задать текст. "
    "\\c<100 100 100>change\\b - установить. \\c<100 100 100>run\\b - запустить с текущей. \\c<100 100 "
    "100>remove\\b - удалить. \\c<100 100 100>save/load\\b - сохранить/ загрузить.";
// Speeds a point takes by hand: 1 to 20.
constexpr std::int32_t kMaxPointSpeed = 21;

// The rest of a line with runs of blanks between its words made one blank.
std::string JoinedRest(ChatWords& words) {
    std::string joined;
    // An empty word marks the end of the line, so a line with nothing left gives an empty string,
    // which EditText takes as a request to clear the value.
    for (std::string_view word = words.Next(); !word.empty(); word = words.Next()) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += word;
    }
    return joined;
}

} // namespace

bool CameraClip::Command(std::string_view word, ChatWords& words) {
    // Returning true here drops the word without an answer, so typed commands cannot disturb a
    // scripted clip; false would bring up the help instead.
    if (scriptedClip_) {
        return true;
    }
    if (SameWord(word, "clip")) {
        if (words.Next() == "start") {
            const std::string name(words.Next());
            if (!name.empty()) {
                // Each number is read in its own statement because C++ leaves the evaluation order
                // of function arguments open. For "clip start intro 5 3 done" the name is "intro",
                // the lead-in 5, the lead-out 3 and the command the single word "done".
                const std::int32_t leadIn = ReadChatInt(words.Next());
                const std::int32_t leadOut = ReadChatInt(words.Next());
                PlayClip(name, leadIn, leadOut, std::string(words.Next()));
            }
        }
        return true;
    }
    // Outside camera mode only "start" and "help" get through. The "clip" test stands above this
    // one so that a clip can be started without the camera mode.
    if (!cameraMode_ && !SameWord(word, "start") && !SameWord(word, "help")) {
        return false;
    }
    return RunCommand(word, words);
}

bool CameraClip::RunCommand(std::string_view word, ChatWords& words) {
    if (SameWord(word, "reset")) {
        // Handing the unchanged speed back to SetFreeCamera is how a reset is asked for; the base
        // speed survives it.
        SetFreeCamera(baseSpeed_);
    } else if (SameWord(word, "end")) {
        End();
    } else if (SameWord(word, "start")) {
        const std::int32_t speed = ReadChatInt(words.Next());
        // SetFreeCamera takes 0 as the order to leave camera mode, so a speed that reads as 0 is
        // raised to 1 here.
        SetFreeCamera(speed == 0 ? 1 : speed);
    } else if (SameWord(word, "rright") || SameWord(word, "rleft")) {
        const std::int32_t direction = SameWord(word, "rright") ? 1 : -1;
        // The same word twice stops the turning, while the opposite word reverses it at once. With
        // constantTurn_ at 1, "rright" gives 0 and "rleft" gives -1.
        constantTurn_ = constantTurn_ == direction ? 0 : direction;
        Say(constantTurn_ == 0 ? "Постонное вращение остановлено"
            : direction == 1   ? "Запущенно постонное вращение вправо"
                               : "Запущенно постонное вращение влево");
    } else if (SameWord(word, "onlymove")) {
        heightLock_ = !heightLock_;
        Say(heightLock_ ? "Движение вперед/назад не влияет на высоту" : "Движение вперед/назад влияет на высоту");
    } else if (SameWord(word, "help")) {
        Say(kHelp);
    } else if (SameWord(word, "unlock")) {
        unlocked_ = true;
    } else if (SameWord(word, "run")) {
        return Run(words);
    } else if (SameWord(word, "edit")) {
        return EditCommand(words);
    } else {
        return false;
    }
    return true;
}

// ----- "run"

bool CameraClip::Run(ChatWords& words) {
    if (points_.empty()) {
        Say("Точек нет");
        return true;
    }
    const std::string_view word = words.Next();
    // Taken from playIndex_ before any branch changes it. The "stop", "pause" and "play" words do
    // nothing without a flight, whereas "speed" and "rotate" flip their settings whether or not
    // one is running.
    const bool flight = playIndex_ >= 0;
    if (word.empty()) {
        // Clearing editIndex_ leaves editing, since IsValidEditIndex then fails. The flight starts
        // at the first point, and the check for an empty path above guarantees that point 0
        // exists.
        editIndex_ = -1;
        playIndex_ = 0;
        GoToPoint(0);
        Say(kRunHelp);
    } else if (SameWord(word, "stop")) {
        if (flight) {
            playIndex_ = -1;
            Say("Движение сброшено");
        }
    } else if (SameWord(word, "pause")) {
        if (flight && !paused_) {
            paused_ = true;
            Say("Движение приостановлено");
        }
    } else if (SameWord(word, "play")) {
        if (flight && paused_) {
            paused_ = false;
            Say("Движение продолжено");
        }
    } else if (SameWord(word, "speed")) {
        fixedSpeed_ = !fixedSpeed_;
        Say(fixedSpeed_ ? "При полете используется текущая скорость" : "При полете используется сохраненная скорость");
    } else if (SameWord(word, "rotate")) {
        moveOnlyFlight_ = !moveOnlyFlight_;
        Say(moveOnlyFlight_ ? "Полет в режиме только движения" : "Обычный режим полета, с вращением камеры");
    } else {
        Say(kRunHelp);
    }
    return true;
}

// ----- "edit"

bool CameraClip::IsValidEditIndex() const {
    // The upper bound matters as much as the sign: removing the last remaining point leaves
    // editIndex_ at 0 with an empty path, and 0 < 0 fails, so point edits are refused instead of
    // indexing an empty vector.
    return editIndex_ >= 0 && editIndex_ < static_cast<std::int32_t>(points_.size());
}

// Picks the point to edit in a fixed order: the one the flight has reached, else a new first point
// made from the camera when the path is empty, else point 0. The camera is then moved to that
// point, and the long help is shown only when the first point was just made.
void CameraClip::StartEditing() {
    bool madeFirst = false;
    if (playIndex_ >= 0) {
        editIndex_ = playIndex_;
        Say("Активирован режим редактирования с точки воспроизведения");
    } else if (points_.empty()) {
        editIndex_ = 0;
        InsertPoint(-1, target_);
        madeFirst = true;
        Say("Активирован режим редактирования и добавлена начальная точка из текущий позиции камеры");
    } else {
        editIndex_ = 0;
        Say("Активирован режим редактирования с начальной точки");
    }
    DialogSystem& dialogs = *ui_.GetClient().dialogSystem;
    // "/camera edit" can be typed again while the editor is showing, so the dialog is opened only
    // when it is not open yet.
    if (!dialogs.IsDialogOpen(kEditorDialog)) {
        dialogs.OpenDialog(kEditorDialog, 0, 0);
    }
    GoToPoint(editIndex_);
    if (madeFirst) {
        Say(kEditHelp);
    }
    // The flight ends here, after playIndex_ has served above as the source of editIndex_;
    // clearing it earlier would lose the place where the flight was.
    playIndex_ = -1;
}

bool CameraClip::EditCommand(ChatWords& words) {
    const std::string_view word = words.Next();
    if (word.empty()) {
        StartEditing();
        return true;
    }
    // True means the word belongs to editing, so the flight is ended, even when the word was
    // refused with a message.
    if (EditWithWord(word, words)) {
        playIndex_ = -1;
    }
    return true;
}

// One "edit" sub-word; false when the flight goes on (run, the help).
bool CameraClip::EditWithWord(std::string_view word, ChatWords& words) {
    const std::int32_t count = static_cast<std::int32_t>(points_.size());
    if (SameWord(word, "clear")) {
        points_.clear();
        // The index is set to 0 to match the single point appended below, so after "clear" the
        // path has one point and that point is the current one.
        editIndex_ = 0;
        Say("Сброшены точки. Добавлена начальная точка из текущий позиции камеры");
        InsertPoint(-1, target_);
    } else if (SameWord(word, "load")) {
        OpenLoadDialog();
    } else if (SameWord(word, "save")) {
        if (points_.empty()) {
            Say("Нет точек для сохранения");
        } else {
            OpenSaveDialog();
        }
    } else if (SameWord(word, "run")) {
        if (IsValidEditIndex()) {
            playIndex_ = editIndex_;
            GoToPoint(editIndex_);
        }
        // True would make EditCommand set playIndex_ back to -1 and cancel the flight that was
        // just started.
        return false;
    } else if (SameWord(word, "stop")) {
        if (playIndex_ >= 0) {
            // Editing goes on from the point the flight had reached; the true returned at the end
            // then lets EditCommand stop the flight.
            editIndex_ = playIndex_;
        }
    } else if (SameWord(word, "frame") || SameWord(word, "next")) {
        if (editIndex_ >= 0) {
            const std::string_view number = SameWord(word, "frame") ? words.Next() : std::string_view();
            // Indices count from 0, so "frame 0" is the first point. With three points and
            // editIndex_ at 2, "next" gives 3, which is not below the count, and the answer is
            // that there are no more points.
            const std::int32_t index = SameWord(word, "frame") ? ReadChatInt(number) : editIndex_ + 1;
            // A missing number names no point.
            if ((SameWord(word, "next") || !number.empty()) && index >= 0 && index < count) {
                editIndex_ = index;
                GoToPoint(index);
            } else {
                Say(SameWord(word, "frame") ? kNoSuchPoint : kNoMorePoints);
            }
        }
    } else if (SameWord(word, "prev")) {
        if (editIndex_ > 0) {
            GoToPoint(--editIndex_);
        } else {
            Say(kNoMorePoints);
        }
    } else if (SameWord(word, "change")) {
        if (!IsValidEditIndex()) {
            Say(kWrongPoint);
        } else {
            CameraClipPoint& point = points_[static_cast<std::size_t>(editIndex_)];
            // Only the view, the distance and the speed are taken from the camera; the point's
            // caption, sound, music and command stay as they were.
            point.position = target_;
            point.right = camera_.right;
            point.forward = camera_.forward;
            point.up = camera_.up;
            point.range = GetCameraDistance();
            point.speed = baseSpeed_;
        }
    } else if (SameWord(word, "insert")) {
        if (editIndex_ >= 0) {
            // The index is raised first because InsertPoint puts the new point before the index it
            // is given. With editIndex_ at 0 the new point lands at 1, right after the current
            // one, and becomes the current point itself.
            InsertPoint(++editIndex_, target_);
            Say("Добавлена точка");
        }
    } else if (SameWord(word, "remove")) {
        if (IsValidEditIndex()) {
            points_.erase(points_.begin() + editIndex_);
            // The point before the removed one becomes current: removing point 2 moves to point 1.
            // Removing point 0 would give -1, so the index is put back to 0, where the former
            // second point now stands if there was one.
            if (--editIndex_ < 0) {
                editIndex_ = 0;
                GoToPoint(0);
                Say(points_.empty() ? "Удалена последняя точка" : "Удалена точка");
            } else {
                GoToPoint(editIndex_);
                Say("Удалена точка");
            }
        }
    } else if (SameWord(word, "speed-all") || SameWord(word, "range-all")) {
        return EditAllValue(word, words);
    } else if (SameWord(word, "sound") || SameWord(word, "music") || SameWord(word, "speed") ||
               SameWord(word, "range") || SameWord(word, "text-time")) {
        return EditPointValue(word, words);
    } else if (SameWord(word, "command") || SameWord(word, "text")) {
        return EditText(word, words);
    } else {
        Say(kEditHelp);
        return false;
    }
    return true;
}

bool CameraClip::EditPointValue(std::string_view word, ChatWords& words) {
    if (!IsValidEditIndex()) {
        Say(kWrongPoint);
        return true;
    }
    CameraClipPoint& point = points_[static_cast<std::size_t>(editIndex_)];
    const std::string_view number = words.Next();
    const float maxRange = GetCameraDistanceMax();
    if (SameWord(word, "sound") || SameWord(word, "music")) {
        const bool sound = SameWord(word, "sound");
        const std::int32_t id = ReadChatInt(number);
        if (number.empty()) {
            Say(sound ? "\\c<100 100 100>/camera edit sound ид звука\\b"
                      : "\\c<100 100 100>/camera edit music ид звука\\b");
        } else if (id != 0) {
            (sound ? point.sound : point.music) = id;
            Say(sound ? "Звук изменен" : "Фоновая музыка изменена");
        }
    } else if (SameWord(word, "speed")) {
        const std::int32_t speed = ReadChatInt(number);
        if (number.empty()) {
            Say("\\c<100 100 100>/camera edit speed скорость[1-20]\\b");
        } else if (speed != 0 && speed < kMaxPointSpeed) {
            point.speed = speed;
            Say("Скорость изменена");
        }
    } else if (SameWord(word, "range")) {
        const float range = static_cast<float>(ReadChatDouble(number));
        if (number.empty()) {
            Say("\\c<100 100 100>/camera edit range-all отдаление[0-3000]\\b");
        } else if (range >= 0.0f && range < maxRange) {
            point.range = range;
            Say("Отдаление изменено");
        }
    } else {
        const float seconds = static_cast<float>(ReadChatDouble(number));
        if (number.empty()) {
            // Unlike the other values here, a missing number changes the point: it resets the time
            // to 0. A number of 0 or below is ignored without an answer.
            point.textTime = 0.0f;
            Say("Время показа текста сброшено");
        } else if (seconds > 0.0f) {
            point.textTime = seconds;
            Say("Время показа текста установлено");
        }
    }
    return true;
}

// Needs no valid edit index, as it works on the whole path; an omitted number only shows the
// usage, and a value out of bounds changes nothing.
bool CameraClip::EditAllValue(std::string_view word, ChatWords& words) {
    const std::string_view number = words.Next();
    if (SameWord(word, "speed-all")) {
        const std::int32_t speed = ReadChatInt(number);
        if (number.empty()) {
            Say("\\c<100 100 100>/camera edit speed-all скорость[1-20]\\b");
        } else if (speed != 0 && speed < kMaxPointSpeed) {
            for (CameraClipPoint& point : points_) {
                point.speed = speed;
            }
            Say("Скорость изменена у всех точек");
        }
        return true;
    }
    const float range = static_cast<float>(ReadChatDouble(number));
    if (number.empty()) {
        Say("\\c<100 100 100>/camera edit range-all отдаление[0-3000]\\b");
    } else if (range >= 0.0f && range < GetCameraDistanceMax()) {
        for (CameraClipPoint& point : points_) {
            point.range = range;
        }
        Say("Отдаление изменено у всех точек");
    }
    return true;
}

bool CameraClip::EditText(std::string_view word, ChatWords& words) {
    if (!IsValidEditIndex()) {
        Say(kWrongPoint);
        return true;
    }
    CameraClipPoint& point = points_[static_cast<std::size_t>(editIndex_)];
    const bool command = SameWord(word, "command");
    // Binding the reference to one of the two fields lets both words share the code below. It
    // points into points_, so nothing may add or remove points while it is in use.
    std::string& value = command ? point.command : point.text;
    value = JoinedRest(words);
    if (value.empty()) {
        Say(command ? "Команда сброшена" : "Текст сброшен");
    } else {
        Say(command ? "Команда установлена" : "Текст установлен");
    }
    return true;
}
