#include "ui/ULineFeeder.h"

#include "text/ULineList.h"

#include <QTimer>

#include <algorithm>
#include <iterator>

TLineFeeder::TLineFeeder(QObject* parent) : QObject(parent) {
    FTimer = new QTimer(this);
    FTimer->setInterval(0);
    connect(FTimer, &QTimer::timeout, this, &TLineFeeder::AppendSlice);
}

void TLineFeeder::Start(TLineList& target, std::vector<std::string>&& lines,
                        std::function<void()> done) {
    Stop();
    FTarget = &target;
    FLines = std::move(lines);
    FNext = 0;
    FDone = std::move(done);
    const auto end = std::chrono::steady_clock::now() + FWaitLimit;
    do
        AppendSlice();
    while (Running() && std::chrono::steady_clock::now() < end);
    if (Running())
        FTimer->start();
}

void TLineFeeder::Stop() {
    FTimer->stop();
    FTarget = nullptr;
    FLines = {};
    FDone = {};
}

int TLineFeeder::Percent() const {
    if (!Running() || FLines.empty())
        return 0;
    return static_cast<int>(std::min<std::size_t>(99, FNext * 100 / FLines.size()));
}

void TLineFeeder::AppendSlice() {
    if (!FTarget)
        return;
    const std::size_t end = std::min(FLines.size(), FNext + SliceLines);
    std::vector<std::string> slice(std::make_move_iterator(FLines.begin() + FNext),
                                   std::make_move_iterator(FLines.begin() + end));
    FNext = end;
    FTarget->AppendLines(std::move(slice));
    if (FNext < FLines.size()) {
        emit Progress();
        return;
    }
    const std::function<void()> done = std::move(FDone);
    Stop();
    if (done)
        done();
}
