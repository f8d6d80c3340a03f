export const seed = window.stageSeed;
export const send = (event, members = {}) => window.channels.avatar.post({ event, ...members });
export const seconds = () => performance.now() / 1000;
