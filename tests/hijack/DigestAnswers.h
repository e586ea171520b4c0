// The service stand-in's verdict on each file a test plants: the digest
// check's request carries the file's MD5, and the stand-in answers what the
// test chose for that digest ("3", neither safe nor malware, for any other).
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "core/PathUtil.h"
#include "online/Http.h"
#include "profiling/HasherBinding.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

namespace hijacktest {

class DigestAnswers {
public:
    explicit DigestAnswers(testsupport::ServiceStandIn& service) {
        // The stand-in asks on its own thread.
        service.AnswerWith(ServicePath::kQuickMd5, [this](const std::string& target) -> std::string {
            std::lock_guard<std::mutex> lock(lock_);
            auto it = answers_.find(target.substr(target.find('=') + 1));
            return it == answers_.end() ? "3" : it->second;
        });
    }

    // Writes `name` into `dir` with a content (so a digest) of its own, judged `answer`.
    std::string Judged(const testsupport::TempDir& dir, const std::string& name, const std::string& answer) {
        const std::string path = dir.Write(name, "content of " + name);
        std::lock_guard<std::mutex> lock(lock_);
        answers_[ModMain::GetMD(path)] = answer;
        return path;
    }

private:
    std::mutex lock_;
    std::map<std::string, std::string> answers_;
};

}  // namespace hijacktest
