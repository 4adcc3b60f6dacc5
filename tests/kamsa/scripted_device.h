// A bus device with exact, per-function answers for panel tests: it records every frame it
// takes (with the time it arrived) and answers a function with the bytes set for it.
#pragma once

#include "sim/modbus_slave.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace testsupport {

class ScriptedDevice : public sim::ModbusSlave {
public:
    explicit ScriptedDevice(uint8_t id) : ModbusSlave(id) {}

    struct Frame {
        uint8_t func;
        std::vector<uint8_t> data;
        double t;
    };

    // Data bytes answered per function code; a code without an entry gets no answer.
    std::map<uint8_t, std::vector<uint8_t>> answers;
    // One-shot answers, used before `answers` (an empty entry stays silent once).
    std::map<uint8_t, std::deque<std::vector<uint8_t>>> nextAnswers;
    // Called before answering; may change `answers`.
    std::function<void(const Frame &)> onFrame;

    std::vector<Frame> frames;

    std::vector<uint8_t> funcs() const {
        std::vector<uint8_t> f;
        for (const auto &fr : frames)
            f.push_back(fr.func);
        return f;
    }
    const Frame *last(uint8_t func) const {
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            if (it->func == func)
                return &*it;
        return nullptr;
    }

protected:
    bool handle(uint8_t, uint8_t func, const uint8_t *data, size_t n, double t, uint8_t &answerFunc,
                std::vector<uint8_t> &answer) override {
        frames.push_back({func, std::vector<uint8_t>(data, data + n), t});
        if (onFrame)
            onFrame(frames.back());
        answerFunc = func;
        auto q = nextAnswers.find(func);
        if (q != nextAnswers.end() && !q->second.empty()) {
            answer = q->second.front();
            q->second.pop_front();
            return !answer.empty();
        }
        auto it = answers.find(func);
        if (it == answers.end())
            return false;
        answer = it->second;
        return true;
    }
};

} // namespace testsupport
