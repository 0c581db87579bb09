// Byte lengths as the keypad counts them: UTF-8.
const encoder = new TextEncoder();

export function utf8ByteLength(text: string): number {
  return encoder.encode(text).length;
}
