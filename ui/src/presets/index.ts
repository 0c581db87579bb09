export * from "./shareCode";
