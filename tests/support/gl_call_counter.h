#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Records the GL calls that the code under test makes while a counter is
// alive, as texts such as "glEnableVertexAttribArray(1)" or
// "glBlendFunc(770, 771)" (integers in decimal, floats as %g, pointers as
// "ptr" or "null"). Entry points that GLEW loads are counted by swapping
// GLEW's function pointers; the GL 1.1 entry points that GLEW does not load
// (glEnable, glBlendFunc, glBindTexture, glDepthMask and the like) are counted
// by wrappers that this file defines and that forward to the driver.
//
// Construct it after glewInit (GlewTest); one counter at a time.
class GlCallCounter {
public:
    GlCallCounter();
    ~GlCallCounter();
    GlCallCounter(const GlCallCounter&) = delete;
    GlCallCounter& operator=(const GlCallCounter&) = delete;

    // Every recorded call in order.
    const std::vector<std::string>& calls() const { return calls_; }
    // The recorded calls of one function (its GL name, "glUniform1i").
    std::vector<std::string> callsOf(const std::string& function) const;
    int count(const std::string& function) const;
    void clear() { calls_.clear(); }

    // Used by the wrappers.
    static void record(std::string call);

private:
    std::vector<std::string> calls_;
};

} // namespace testing_support
