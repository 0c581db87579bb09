// The licence texts the UI build gathers from the bundle's packages and the linked native libraries.
declare module "virtual:license-notices" {
  export const THIRD_PARTY_NOTICES: string;
}
