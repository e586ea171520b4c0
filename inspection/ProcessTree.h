// The memory panel's process tree as the tree fill writes it: keyed nodes
// (process nodes at the root, their modules below them), their text colour,
// the panel's progress bar and its "Apply Safe Filter" box. The memory panel
// implements it on the form's tree "TV1"; tests record it. The panel's
// captions ("Label6", "lblMem", ...) go through qov::Status() as every other
// status text does.
#pragma once

#include <string>

namespace qov {

class ProcessTree {
public:
    virtual ~ProcessTree() = default;

    // Removes every node.
    virtual void Clear() = 0;
    // The number of nodes, process and module nodes together.
    virtual long Count() const = 0;
    // Adds a node under `parentKey` ("" for a root node). A key that is
    // already in the tree is refused: returns false and adds nothing.
    virtual bool Add(const std::string& parentKey, const std::string& key, const std::string& text) = 0;
    // The text colour (0x00BBGGRR) of the node `key`.
    virtual void SetForeColor(const std::string& key, long color) = 0;

    // The panel's progress bar "pb2".
    virtual void SetProgressMax(long max) = 0;
    virtual void SetProgressValue(long value) = 0;

    // "Apply Safe Filter" ("chksafe") is ticked: safe modules get no node.
    virtual bool SafeFilterTicked() const = 0;
};

}  // namespace qov
