// Whether the firmware manifest lists a newer firmware than the keypad's.
// The manifest reader and version rules live with the firmware flows; until they are in the tree,
// no newer firmware is ever reported.
export async function newerFirmwareListed(_version: string): Promise<boolean> {
  return false;
}
