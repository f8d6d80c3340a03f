// Shorthand for the JSON Schemas that tell an assistant what a tool takes. The application does the checking.
export const flag = (description) => ({ type: "boolean", description });
export const text = (description) => ({ type: "string", description });
export const word = (...words) => ({ type: "string", enum: words });
export const integer = (minimum, maximum) => ({ type: "integer", minimum, maximum });
export const number = (minimum, maximum) => ({ type: "number", minimum, maximum });
export const texts = (description) => ({ type: "array", items: { type: "string" }, description });
export const record = (description) => ({ type: "object", description });

export const revision = { type: "integer", description: "The revision of the latest status reply." };
export const session = text("The session of the latest status reply.");

export function takes(required = {}, optional = {}) {
  return {
    type: "object",
    properties: { ...required, ...optional },
    required: Object.keys(required),
    additionalProperties: false,
  };
}
