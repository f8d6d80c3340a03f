// The way into a meeting through Zoom's web client. The page that it leads to only asks for a name: nobody joins, and
// nothing is heard, until the user says so there.

/** Null unless the text is a meeting number. */
export function joinAddress(meetingNumber) {
  return /^[0-9]{9,11}$/.test(meetingNumber ?? "") ? `https://app.zoom.us/wc/${meetingNumber}/join` : null;
}
