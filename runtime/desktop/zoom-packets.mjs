// Meeting audio travels in packets of 10 ms: 48 kHz, mono, 16 bits.

export const meetingRate = 48000;
export const packetBytes = (meetingRate / 100) * 2;

/** Cuts PCM into numbered packets, filling the last one up with silence. */
export function* packetsOf(pcm) {
  for (let sequence = 0; sequence * packetBytes < pcm.length; sequence++) {
    const samples = Buffer.alloc(packetBytes);
    pcm.copy(samples, 0, sequence * packetBytes);
    yield { sequence, samples };
  }
}

/** Joins packets again; null when one is missing, out of order or of the wrong size. */
export function joinPackets(packets) {
  const whole = packets.every(({ sequence, samples }, index) => sequence === index && samples.length === packetBytes);
  return whole ? Buffer.concat(packets.map(({ samples }) => samples)) : null;
}
