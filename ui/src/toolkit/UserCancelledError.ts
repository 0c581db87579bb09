/** Raised by a transport's connect when the user dismisses its device chooser; not worth a toast. */
export class UserCancelledError extends Error {
  constructor(message?: string, options?: ErrorOptions) {
    super(message, options);
    this.name = "UserCancelledError";
  }
}
