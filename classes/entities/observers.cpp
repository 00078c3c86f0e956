#include "classes/entities/observers.h"

#include "classes/entities/entity.h"

#include <algorithm>

Observers::~Observers() {
    for (Observer* observer : observers_) {
        observer->subject_ = nullptr;
    }
}

void Observers::Notify(std::int32_t event, NotifyWord object, NotifyWord extra) {
    for (running_ = 0; running_ < observers_.size(); ++running_) {
        observers_[running_]->OnNotify(event, object, extra);
    }
}

void Observers::Add(Observer* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void Observers::Remove(Observer* observer) {
    const auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end()) {
        return;
    }
    const auto position = static_cast<std::size_t>(it - observers_.begin());
    // The walk's index may sit at or past the erased place: lowering it lets
    // the walk go on with the observer that moved into the place. Below 0 it
    // wraps, and the walk's increment brings it back to 0.
    if (running_ >= position) {
        --running_;
    }
    observers_.erase(it);
}

void Observer::Register(Observers* subject) {
    if (subject_ != nullptr || subject == nullptr) {
        return;
    }
    subject_ = subject;
    subject->Add(this);
}

Observer::~Observer() {
    if (subject_ != nullptr) {
        subject_->Remove(this);
    }
}

void ObserverEntity::OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) {
    if (owner_ == nullptr) {
        return;
    }
    ObserverEventArgs args{this, object, extra};
    owner_->OnObserverEvent(event, &args);
}
