#pragma once

#include "Sollerin/zoom/ReceiverClient.h"

#include <QStringList>

namespace sollerin {

// The rule by which the receiver feature takes an answer of the accessibility service.
template <typename Value>
ReceiverRead<Value> receiverAttribute(Accessed<Value> answer)
{
    if (!answer) {
        return std::unexpected(answer.error() == AccessError::disabled ? ReceiverFailure::accessibility
                                                                       : ReceiverFailure::unsupported);
    }
    return std::move(*answer);
}

// The checks that every read of, and every press in, Zoom's settings rests on. They keep no state and run on the
// receiver queue.
namespace ZoomCensus {

// Zoom's windows, told apart by their exact titles.
struct Windows {
    ReceiverToken token;
    Element home;
    Element settings;
    // The open device menu.
    Element picker;
    Element meeting;
};

enum class Picker { refused, allowed };

// The launch of the one running, enrolled and intact Zoom.
ReceiverRead<ProcessLaunch> signedLaunch();
ReceiverRead<Windows> windows(double until);
// The windows of a Zoom that is still the expected one and is doing nothing.
ReceiverRead<Windows> idle(const ReceiverToken& expected, Picker picker, double until);

// An element's label and value, where it has them.
ReceiverRead<QStringList> texts(const Element& element);

} // namespace ZoomCensus

// Reads the elements of one Zoom process within a deadline and fixed limits.
class ZoomSearch {
public:
    using Match = std::function<ReceiverRead<bool>(const Element&, AccessRole)>;

    ZoomSearch(pid_t zoom, double until);

    // Accepts an element of one of the roles that has the text among its texts.
    static Match labelled(std::vector<AccessRole> roles, QString text);
    // Accepts an element of one of the roles that has this text and no other.
    static Match exactly(std::vector<AccessRole> roles, QString text);
    static Match ofRole(std::vector<AccessRole> roles);

    ReceiverRead<void> checked(const Element& element) const;
    ReceiverRead<Elements> children(const Element& element) const;
    // The matches below the root, in order, looking only into elements of the roles in `through`.
    ReceiverRead<Elements> find(const Element& root, const std::vector<AccessRole>& through, const Match& match) const;
    // As `find`, but anything other than one match is unsupported.
    ReceiverRead<Element> findOne(const Element& root, const std::vector<AccessRole>& through,
                                  const Match& match) const;

private:
    struct Scan;
    ReceiverRead<void> scan(const Element& element, int depth, Scan& scan) const;

    pid_t zoom_;
    double until_;
};

} // namespace sollerin
