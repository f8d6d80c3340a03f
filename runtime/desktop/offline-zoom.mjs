// A simulated meeting for rehearsals and tests. It joins nothing and opens no device, but keeps a meeting's rules: a
// participant raises a hand before being unmuted, and is heard only while unmuted.

import { joinPackets, packetsOf } from "./zoom-packets.mjs";

export class OfflineMeeting {
  muted = true;
  handRaised = false;

  /** How many turns were heard whole and left the participant muted with the hand down. */
  verifiedResets = 0;

  #heard = [];

  raiseHand() {
    this.handRaised = true;
  }

  /** Refused without a raised hand. */
  unmute() {
    this.muted = !this.handRaised;
  }

  send(packet) {
    if (!this.muted) this.#heard.push(packet);
  }

  mute() {
    this.muted = true;
  }

  lowerHand() {
    this.handRaised = false;
  }

  /** Takes one whole speaking turn, and returns the PCM that the room heard. Throws unless that is what was said. */
  takeTurn(pcm) {
    this.raiseHand();
    this.unmute();
    for (const packet of packetsOf(pcm)) this.send(packet);
    this.mute();
    this.lowerHand();

    const heard = joinPackets(this.#heard.splice(0))?.subarray(0, pcm.length);
    if (!heard?.equals(pcm) || !heard.some(Boolean)) throw new Error("The room did not hear the reply.");
    this.verifiedResets++;
    return heard;
  }
}
